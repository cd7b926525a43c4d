// The credit line naming the maker, under every title block and in every footer. Runs after all the
// other scripts so that both views are built; running it again adds nothing twice. The credit is
// not an interface label, so it stays Spanish in every language.
"use strict";

(function () {
  const CREATOR_NAME = "Velmora Sound Records";
  const CREDIT_TEXT = "Creado por " + CREATOR_NAME;
  const MARK = "data-creator-credit";

  function credit(tag, style) {
    const element = document.createElement(tag);
    element.setAttribute(MARK, "true");
    element.setAttribute("aria-label", "Creador");
    element.textContent = CREDIT_TEXT;
    Object.assign(element.style, style);
    return element;
  }

  for (const heading of document.querySelectorAll(".brand h1")) {
    const block = heading.parentElement;
    if (!block || block.querySelector("[" + MARK + "]")) continue;
    block.appendChild(
      credit("small", {
        display: "block",
        marginTop: "5px",
        color: "#f1ca78",
        fontSize: "12px",
        fontWeight: "600",
        letterSpacing: "0.025em",
        lineHeight: "1.4",
      })
    );
  }

  for (const footer of document.querySelectorAll(".footer, #premiumApp .hintBar")) {
    if (footer.querySelector("[" + MARK + "]")) continue;
    footer.appendChild(credit("span", { display: "block", marginTop: "5px", fontWeight: "600" }));
  }

  window.cadroTembrelCreator = CREATOR_NAME;
})();
