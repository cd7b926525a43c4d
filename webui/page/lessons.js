// The academy's lessons, in the order the academy shows them. No lesson carries a video link of its
// own: every link is one the user adds.
"use strict";

const TEMBREL_LESSONS = Object.freeze(
  [
    {
      id: "inicio",
      title: "Primeros pasos",
      lead: "Conoce el transporte y crea una primera base con varias ruedas.",
      steps: [
        "Pulsa «▶ Reproducir» para escuchar el proyecto de ejemplo con todas sus ruedas.",
        "Cambia el valor de BPM y escucha cómo el ritmo acelera o frena sin detenerse.",
        "Elige otra rueda en el banco: se abre para editarla mientras las demás siguen sonando.",
        "Pulsa «■» para detener la reproducción cuando termines.",
      ],
      tip: "La barra espaciadora inicia y detiene la reproducción sin buscar el botón.",
      plan: "Mostrar el proyecto de ejemplo sonando, un cambio de BPM en directo, la elección de ruedas en el banco y la parada.",
    },
    {
      id: "instrumentos",
      title: "Instrumentos y géneros",
      lead: "Crea una rueda para cada sonido y selecciona un patrón musical.",
      steps: [
        "Elige un instrumento en la biblioteca lateral de sonidos.",
        "Escoge un género en la biblioteca de ritmos y haz doble clic para añadir la rueda.",
        "Abre una rueda para editarla: las demás se pliegan y siguen sonando.",
        "Duplica una rueda con «＋ Duplicar rueda» para crear variaciones.",
      ],
      tip: "Cada sonido tiene su propia rueda: combina varias para construir el groove completo.",
      plan: "Mostrar la elección de instrumento y género, la rueda nueva abriéndose en el rack y una variación creada al duplicarla.",
    },
    {
      id: "golpes",
      title: "Editar golpes y articulaciones",
      lead: "Personaliza cada toque como si estuvieras programando un instrumento real.",
      steps: [
        "Toca un punto de la rueda para activar un golpe o seleccionarlo.",
        "Toca dos veces un golpe para borrarlo.",
        "Ajusta la velocidad MIDI del golpe seleccionado en el inspector.",
        "Elige la técnica del golpe en el selector de articulación.",
      ],
      tip: "Alterna golpes fuertes y suaves para que el patrón respire como un músico real.",
      plan: "Mostrar golpes activados, seleccionados y borrados en la rueda, y el inspector cambiando velocidad y articulación.",
    },
    {
      id: "iman",
      title: "Imán y humanización manual",
      lead: "Decide entre golpes exactamente cuantizados o desplazados a mano.",
      steps: [
        "Con el imán activado, arrastra los golpes a posiciones exactas de la cuadrícula.",
        "Desactiva el imán para desplazar un golpe dentro de su paso.",
        "Lee el desplazamiento en milisegundos junto a los controles del imán.",
        "Usa «⌖ Centrar golpe» o «⌁ Cuantizar esta rueda» para volver a la cuadrícula.",
      ],
      tip: "Unos pocos milisegundos de adelanto o de retraso dan carácter sin perder el pulso.",
      plan: "Mostrar un arrastre con el imán activado y otro libre, la lectura en milisegundos y la vuelta a la cuadrícula.",
    },
    {
      id: "mezcla",
      title: "Mezclar, EQ y compresor",
      lead: "Cada rueda tiene un canal propio; los cambios no alteran las demás.",
      steps: [
        "Abre los controles de mezcla de una rueda en el mezclador.",
        "Ajusta el volumen, el panorama y la EQ de tres bandas.",
        "Activa el compresor y ajusta su umbral, su ratio y sus tiempos.",
        "Elige el bus de la rueda y dosifica los envíos de reverb y delay.",
      ],
      tip: "Ajusta primero el volumen y el panorama; la EQ y el compresor solo afinan lo que ya funciona.",
      plan: "Mostrar el canal de una rueda, los cambios de volumen, panorama, EQ y compresor, y los envíos de efectos con su resultado audible.",
    },
    {
      id: "midi",
      title: "MIDI externo y exportación",
      lead: "Usa los patrones con sonidos internos o como notas MIDI para otros instrumentos.",
      steps: [
        "Elige el canal, la nota y la ruta MIDI de una rueda.",
        "Activa «♫ SOLO MIDI» para enviar todas las ruedas solo como notas MIDI.",
        "Conecta un dispositivo MIDI externo y escucha sus sonidos con tus patrones.",
        "Exporta las ruedas como pistas MIDI separadas con «↓ Exportar MIDI».",
      ],
      tip: "En el canal 10 la mayoría de los módulos de batería reconocen las notas de percusión estándar.",
      plan: "Mostrar la ruta MIDI de una rueda, un instrumento externo sonando y el archivo MIDI exportado abierto en una DAW.",
    },
    {
      id: "directo",
      title: "Escenas y modo escenario",
      lead: "Prepara Intro, Verso, Coro y Puente y cambia de ritmo sin detener la canción.",
      steps: [
        "Guarda la combinación de ruedas de cada sección de la canción.",
        "Abre el modo escenario con «🎤 ESCENARIO».",
        "Elige la siguiente sección: entra en el límite musical elegido sin detener la música.",
        "Activa «⚡ LIVE LITE» para aligerar animaciones y efectos en directo.",
      ],
      tip: "«Próximo compás» sirve para cambios rápidos y «Fin del patrón» para transiciones más musicales.",
      plan: "Mostrar las secciones guardadas, el modo escenario a pantalla completa y un cambio en cola que entra en el compás elegido.",
    },
    {
      id: "pedal",
      title: "Pedal y control manos libres",
      lead: "Prepara un pedal MIDI para avanzar de sección con las manos ocupadas.",
      steps: [
        "Conecta un pedal MIDI o un controlador con pulsador.",
        "En el modo escenario, aprende el pedal SIGUIENTE pulsándolo una vez.",
        "Pulsa el pedal para avanzar a la siguiente sección.",
        "Prueba el cambio y aprende también el pedal ANTERIOR.",
      ],
      tip: "Prueba los pedales antes de cada concierto; puedes borrarlos y aprenderlos de nuevo en segundos.",
      plan: "Mostrar la conexión del pedal, el aprendizaje de SIGUIENTE y ANTERIOR y un cambio de sección con el pie.",
    },
    {
      id: "lufs",
      title: "Medidor LUFS y publicación",
      lead: "Consulta la sonoridad aproximada del audio interno con un semáforo visual.",
      steps: [
        "Abre el medidor de sonoridad del audio interno.",
        "Elige un perfil de referencia como Spotify o YouTube.",
        "Lee los LUFS y los picos con ayuda del semáforo.",
        "Mide la canción final en tu DAW antes de publicarla.",
      ],
      tip: "La medición es aproximada: guía la mezcla, pero no sustituye la medición del máster final.",
      plan: "Mostrar el medidor en marcha, el cambio de perfil y el semáforo reaccionando al volumen.",
    },
    {
      id: "temas",
      title: "Los cuatro temas visuales",
      lead: "Personaliza la apariencia sin cambiar el sonido ni tus ritmos.",
      steps: [
        "Abre el selector de tema de la barra superior.",
        "Prueba los cuatro temas mientras el ritmo sigue sonando.",
        "Guarda el proyecto: el tema se guarda con él.",
        "Abre el proyecto de nuevo y comprueba que el tema se restaura.",
      ],
      tip: "El tema solo cambia la apariencia: el sonido y las ruedas se mantienen.",
      plan: "Mostrar los cuatro temas uno tras otro con el mismo ritmo sonando y el tema restaurado al abrir el proyecto.",
    },
    {
      id: "proyectos",
      title: "Guardar proyectos y repertorio",
      lead: "Conserva tus ritmos, escenas y mezclas para otra sesión.",
      steps: [
        "Guarda el proyecto en un archivo con «↓ Guardar proyecto».",
        "Guarda canciones en el repertorio con sus escenas.",
        "Exporta el repertorio a un archivo .json para llevarlo a otro equipo.",
        "Abre los proyectos guardados con «↑ Abrir proyecto».",
      ],
      tip: "Guarda copias con la fecha en el nombre para volver a versiones anteriores.",
      plan: "Mostrar el guardado de un proyecto, un repertorio con varias canciones, su exportación y la apertura de un proyecto.",
    },
  ].map((lesson) => Object.freeze({ ...lesson, steps: Object.freeze(lesson.steps) }))
);
