#pragma once

#include <functional>
#include <ostream>
#include <string>

// Replaces the file at `path` with the bytes that `write` puts into the stream, so that neither a
// kill nor a power cut ever leaves a torn file: the bytes go to a temporary file beside the
// replaced one (its name with ".tmp" appended), which is synced to the disk and renamed over the
// old file; the folder is synced after the rename. A symbolic link at `path` stays in place and
// the file it points to is replaced. Only a regular file that this process can read is replaced:
// anything else at the end of the links (a device, a FIFO, a socket, a folder) or a file it cannot
// read fails the save before anything is written. The new file keeps the old file's mode, with
// read and write for its owner added. A temporary left by a killed save is reused by the next one,
// and a second process saving the same file waits for the first.
// A failure before the rename leaves the old file as it was and no temporary file. An exception of
// `write` passes through unless a write to the file failed before it; every other failure (a
// write that failed, for example on a full disk, a stream that `write` left failed, or a folder
// that cannot be synced after the rename, included) raises the archive library's output-stream
// error (a FileArchiveError) whose message is `path`, ": " and the reason, for example
// "qnmr_settings.nmrset: No space left on device", as both saves of this program report it.
// `beforeReplacing`, when given, runs with the replaced file's path once the new file is written
// and synced, right before it takes the old one's place (to move the old file aside, say); an
// exception of it fails the save as above, leaving no temporary file.
void replaceFileDurably(const std::string& path, const std::function<void(std::ostream&)>& write,
                        const std::function<void(const std::string& replaced)>& beforeReplacing = nullptr);
