#pragma once

// Runs at document start in the top frame: tells the page that this view paints without the GPU (the helper
// turns WebKit's hardware acceleration off). WebKit then draws no backdrop filter, though CSS.supports still
// says it does, so the page's style sheets cannot find out for themselves; they read data-paint="software" on
// the root element and give their see-through surfaces a ground of their own.
inline constexpr const char* paintMarkScript =
    R"js(if (document.documentElement) document.documentElement.setAttribute("data-paint", "software");)js";
