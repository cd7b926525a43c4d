/*
 * Runs the engine host as a child process for the tests. The input is written to a temporary file
 * that the child opens as its stdin, and its stdout is read through a pipe until it ends. After
 * that the exit status is collected. runEngineHost builds that input from request lines and parses
 * each reply line as JSON, and request builds one such line.
 */
#pragma once

#include "WebDocumentFixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tembrel::test
{
/** Runs the engine host with `input` as its stdin, byte for byte; its reply lines as written. */
inline juce::StringArray runEngineHostRaw (const std::string& input, const juce::StringArray& arguments = {},
                                           int* exitCode = nullptr)
{
    juce::TemporaryFile inputFile;
    // An empty input still needs an existing file to open, so it is created empty and the child
    // reads end of file at once.
    EXPECT_TRUE (input.empty() ? inputFile.getFile().create().wasOk()
                               : inputFile.getFile().replaceWithData (input.data(), input.size()));

    int out[2];
    EXPECT_EQ (pipe (out), 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child opens the file itself, so the parent holds no descriptor for stdin.
    posix_spawn_file_actions_addopen (&actions, 0, inputFile.getFile().getFullPathName().toRawUTF8(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
    // The child drops the pipe's read end, so only the parent reads from it.
    posix_spawn_file_actions_addclose (&actions, out[0]);

    std::vector<std::string> args{TEMBREL_ENGINE_HOST};
    for (const auto& a : arguments)
        args.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    EXPECT_EQ (posix_spawn (&pid, TEMBREL_ENGINE_HOST, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy (&actions);
    // The parent must drop its write end, or the read loop below would never see end of file after
    // the child exits.
    close (out[1]);

    std::string text;
    char chunk[65536];
    // Reads until read returns 0 at end of file, or a negative value on error.
    for (ssize_t n; (n = read (out[0], chunk, sizeof (chunk))) > 0;)
        text.append (chunk, (size_t) n);
    close (out[0]);

    int status = 0;
    waitpid (pid, &status, 0);
    if (exitCode != nullptr)
        *exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;

    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (text.data(), (int) text.size()));
    // Blank lines, including the one after the final newline, are dropped, so each remaining line
    // is one reply.
    lines.removeEmptyStrings (false);
    return lines;
}

/** Runs the engine host with the requests as its stdin, one per line; its reply lines, parsed. */
inline std::vector<juce::var> runEngineHost (const juce::StringArray& requests, const juce::StringArray& arguments = {},
                                             int* exitCode = nullptr)
{
    std::vector<juce::var> replies;
    const auto input = (requests.joinIntoString ("\n") + "\n").toStdString();
    // No requests means an empty stdin, not a lone newline that the host would answer as an empty,
    // invalid line.
    for (const auto& line : runEngineHostRaw (requests.isEmpty() ? std::string() : input, arguments, exitCode))
        replies.push_back (parseJson (line));
    return replies;
}

/** One request line in the page link's envelope. */
inline juce::String request (int id, const juce::String& verb, const juce::String& data = "{}", int epoch = -1)
{
    // data is spliced in unquoted, so it must already be JSON text; epoch -1 is the default when a
    // test gives none.
    return "{\"id\": " + juce::String (id) + ", \"command\": \"" + verb + "\", \"data\": " + data +
           ", \"epoch\": " + juce::String (epoch) + "}";
}
} // namespace tembrel::test
