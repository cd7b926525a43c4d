#pragma once

#include "webview/component/WebViewFailure.h"

namespace tembrel::webViewRecovery
{
/** Starts made at once after the view ends; later ones wait, twice as long each time. */
constexpr int quickStarts = 3;
/** A page that stayed up this long after loading ends a run of starts: the next end counts from zero again. */
constexpr double steadyMs = 120000.0;

/** How long to wait before starting the view again, after `startsInARow` starts that did not keep a page up: 250 ms
    for the first few, then 2 s, doubling up to a minute. */
int delayMs (int startsInARow);

/** The sentence the editor shows for a view that cannot start or has ended: it names the cause. */
juce::String causeText (const tembrel::web::WebViewFailure& failure);

/** Shown after the cause while a new view starts. */
juce::String reopeningText();

/** Shown after the cause while the editor waits to start a new view. */
juce::String waitingText (int seconds);

/** The button that starts a new view without waiting. */
juce::String retryNowText();
} // namespace tembrel::webViewRecovery
