// Output files: a regular file is written under a temporary name beside its final one and renamed
// over it only when whole, so until then the file that was there (the program's own input, too)
// stays byte for byte as it was, and a failed run leaves it so. Devices and pipes are written
// directly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame.h"
#include "frame_internal.h"

namespace genesis::frame {

// The temporary files of the outputs being written now, for the fault handler to remove; a program
// has one or two open at a time. Copies, as an OutputFile's own string moves with it.
constexpr std::size_t MAX_OPEN_OUTPUTS = 8;
char open_outputs[MAX_OPEN_OUTPUTS][PATH_MAX] = {};

void note_open_output(const char* path) {
  if (std::strlen(path) >= PATH_MAX) return;
  for (char* slot : open_outputs) {
    if (slot[0] == '\0') {
      std::strcpy(slot, path);
      return;
    }
  }
}

void forget_open_output(const char* path) {
  for (char* slot : open_outputs) {
    if (slot[0] != '\0' && std::strcmp(slot, path) == 0) {
      slot[0] = '\0';
      return;
    }
  }
}

void remove_open_outputs() {
  for (const char* path : open_outputs) {
    struct stat status {};
    if (path[0] != '\0' && stat(path, &status) == 0 && S_ISREG(status.st_mode)) unlink(path);
  }
}

namespace {

// The name a symbolic link leads to, link after link (at most 40, as the system allows); the name
// itself when it is none. Relative targets are taken from the link's own folder.
std::string follow_links(std::string path) {
  for (int links = 0; links < 40; ++links) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    path = target[0] == '/' || slash == std::string::npos ? target
                                                          : path.substr(0, slash + 1) + target;
  }
  return path;
}

// The permission bits a new file gets: 0666 less the process's umask.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(other.file_),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      written_(other.written_),
      failed_(other.failed_) {
  other.file_ = nullptr;
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) discard();
}

bool OutputFile::write(std::span<const std::uint8_t> block) {
  if (failed_ || file_ == nullptr) return false;
  if (!block.empty() && std::fwrite(block.data(), 1, block.size(), file_) != block.size()) {
    failed_ = true;
    return false;
  }
  written_ += static_cast<std::int64_t>(block.size());
  return true;
}

bool OutputFile::close() {
  if (file_ == nullptr) return !failed_;
  if (failed_ || std::fflush(file_) != 0) {
    discard();
    return false;
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (temporary_.empty()) {
    failed_ = !closed;
    return closed;
  }
  // Only now is the old file replaced: rename swaps the names at once.
  if (!closed || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    failed_ = true;
    std::remove(temporary_.c_str());
  }
  forget_open_output(temporary_.c_str());
  return !failed_;
}

void OutputFile::discard() {
  std::fclose(file_);
  file_ = nullptr;
  failed_ = true;
  if (temporary_.empty()) return;  // a device or a pipe: nothing to take back
  // Nothing here allocates, so it is safe while memory is short and on the way out of a run.
  std::remove(temporary_.c_str());
  forget_open_output(temporary_.c_str());
}

std::optional<OutputFile> create_output_file(const char* path) {
  // The names are made first: if that takes memory that can't be had, nothing has been created.
  const std::string target = follow_links(path);
  struct stat status {};
  const bool exists = stat(target.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    // /dev/null, /dev/stdout, a pipe, a terminal: written as they are.
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return std::nullopt;
    return OutputFile(file, target, std::string());
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // A hidden name beside the file; a short one where the file's own name leaves no room.
  std::string temporary = folder + "." + base + ".XXXXXX";
  if (base.size() + 8 > NAME_MAX) temporary = folder + ".genesis-output.XXXXXX";
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return std::nullopt;
  // The old file's permission bits (and owner, where the process may give them), or a new file's.
  if (exists) {
    (void)!fchown(descriptor, status.st_uid, status.st_gid);
    fchmod(descriptor, status.st_mode & 07777);
  } else {
    fchmod(descriptor, new_file_mode());
  }
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    ::close(descriptor);
    std::remove(temporary.c_str());
    return std::nullopt;
  }
  note_open_output(temporary.c_str());
  return OutputFile(file, target, std::move(temporary));
}

bool write_output_file(const char* path,
                       std::initializer_list<std::span<const std::uint8_t>> blocks) {
  std::optional<OutputFile> file = create_output_file(path);
  if (!file) return false;
  for (std::span<const std::uint8_t> block : blocks) {
    if (!file->write(block)) break;
  }
  return file->close();
}

}  // namespace genesis::frame
