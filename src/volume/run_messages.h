#ifndef QUILLONFILE_VOLUME_RUN_MESSAGES_H
#define QUILLONFILE_VOLUME_RUN_MESSAGES_H

// The run's messages, the only texts it writes to standard error besides
// its usage lines: each as the Shift_JIS bytes the run prints, its word,
// and what it means for a person who reads no Japanese (the web page tells
// it beside the run's own text).

#include <array>
#include <cstddef>

#include "common/word_table.h"

enum class RunMessage { kOpenError, kReadError, kWriteError, kBrokenChain, kCount };

struct RunMessageText {
  RunMessage value;
  const char* word;
  const char* bytes;  // as printed, line end included
  const char* sentence;
};

inline constexpr std::array<RunMessageText, kCountOf<RunMessage>> kRunMessages = {{
    // "ファイルをオープンできません"
    {RunMessage::kOpenError, "open-error",
     "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
     "\x82\xDC\x82\xB9\x82\xF1\n",
     "the image cannot be opened"},
    // "ファイルを読み込めません. "
    {RunMessage::kReadError, "read-error",
     "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
     "\x82\xF1\x2E\x20\n",
     "the image cannot be read"},
    // "ファイルを書き込めません. "
    {RunMessage::kWriteError, "write-error",
     "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
     "\x82\xF1\x2E\x20\n",
     "a file cannot be written"},
    // "クラスタが破損しています.", after an empty line
    {RunMessage::kBrokenChain, "broken-chain",
     "\n\x83\x4E\x83\x89\x83\x58\x83\x5E\x82\xAA\x94\x6A\x91\xB9\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
     "\x82\xB7\x2E\n",
     "a cluster chain is broken: the run stops"},
}};
static_assert(rowsInOrder(kRunMessages), "kRunMessages: a row for each RunMessage");

// The run's exit statuses, each with what it means for the files it wrote.
// The run is given the right arguments wherever it is described (the web
// page, the checker), so its status 1 comes with one of the messages above.
enum class RunStatus { kOk, kStopped, kCount };

struct RunStatusText {
  RunStatus value;
  int status;
  const char* sentence;
};

inline constexpr std::array<RunStatusText, kCountOf<RunStatus>> kRunStatuses = {{
    {RunStatus::kOk, 0, "it wrote every file it could make"},
    {RunStatus::kStopped, 1, "it stopped at the message it printed"},
}};
static_assert(rowsInOrder(kRunStatuses), "kRunStatuses: a row for each RunStatus");

inline const char* runMessageBytes(RunMessage message) {
  return wordOf(kRunMessages, message).bytes;
}

#endif
