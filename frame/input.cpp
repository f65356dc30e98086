// Input files: mapped where they can be, read where they can't (pipes, devices), and a run that
// another program cuts short ended cleanly.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame.h"
#include "frame_internal.h"

namespace genesis::frame {

namespace {

// Reads a pipe or a device to its end into `data`, refusing it once it passes the limit. The
// buffer grows as bytes arrive, doubling but never past the limit, so an input that never ends
// costs at most the limit before it is refused. May throw std::bad_alloc.
bool read_to_end(std::FILE* file, std::vector<std::uint8_t>& data) {
  constexpr std::size_t LIMIT = MAX_INPUT_LENGTH;
  constexpr std::size_t STEP = 0x10000;
  for (;;) {
    if (data.capacity() - data.size() < STEP) {
      data.reserve(std::min(LIMIT, std::max(2 * data.capacity(), data.size() + STEP)));
    }
    const std::size_t room = std::min(STEP, data.capacity() - data.size());
    const std::size_t at = data.size();
    data.resize(at + room);
    const std::size_t got = std::fread(data.data() + at, 1, room, file);
    data.resize(at + got);
    if (got == 0) return true;
    if (data.size() >= LIMIT) return false;
  }
}

}  // namespace

// A mapped input file. The live ones form a list, so that a fault on one can be told.
struct MappedFile {
  std::uint8_t* address = nullptr;
  std::size_t size = 0;
  MappedFile* next = nullptr;
  MappedFile* previous = nullptr;
};

namespace {

// Input files are mapped on Linux. An output written over a mapped input replaces the file (a new
// file renamed over the name), so the mapping keeps the bytes it had.
#if defined(__linux__)
constexpr bool MAP_INPUT_FILES = true;
#else
constexpr bool MAP_INPUT_FILES = false;
#endif

MappedFile* live_mappings = nullptr;

}  // namespace

namespace {

// Another program cut a mapped input file short: the pages past its new end can't be read. Only
// async-signal-safe calls here: the text, the open output files removed, the exit. A bus error
// anywhere else is none of the input's doing, and ends the run as it would have.
extern "C" void input_cut_short(int signal, siginfo_t* info, void*) {
  const auto* address = static_cast<const std::uint8_t*>(info->si_addr);
  bool in_input = false;
  for (const MappedFile* mapping = live_mappings; mapping != nullptr; mapping = mapping->next) {
    in_input =
        in_input || (address >= mapping->address && address < mapping->address + mapping->size);
  }
  if (!in_input) {
    std::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  const char* text = INPUT_CUT_SHORT_TEXT;
  (void)!write(STDOUT_FILENO, text, std::strlen(text));
  remove_open_outputs();
  _exit(EXIT_FAILED & 0xFF);
}

// Maps a regular file of `size` bytes (1 or more); null where it can't be mapped or has changed
// length meanwhile (the file is then read instead). `no_memory` tells a mapping refused for want
// of address space.
MappedFile* map_file(int descriptor, std::size_t size, bool& no_memory) {
  auto* mapping = new (std::nothrow) MappedFile;
  if (mapping == nullptr) {
    no_memory = true;
    return nullptr;
  }
  void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  struct stat now {};
  if (address == MAP_FAILED || fstat(descriptor, &now) != 0 ||
      static_cast<std::size_t>(now.st_size) != size) {
    no_memory = address == MAP_FAILED && errno == ENOMEM;
    if (address != MAP_FAILED) munmap(address, size);
    delete mapping;
    return nullptr;
  }
  mapping->address = static_cast<std::uint8_t*>(address);
  mapping->size = size;
  mapping->next = live_mappings;
  if (live_mappings != nullptr) live_mappings->previous = mapping;
  live_mappings = mapping;
  return mapping;
}

}  // namespace

InputImage::InputImage(InputImage&& other) noexcept
    : length(other.length), read_(std::move(other.read_)), mapping_(other.mapping_) {
  other.mapping_ = nullptr;
  other.length = 0;
}

InputImage& InputImage::operator=(InputImage&& other) noexcept {
  if (this != &other) {
    this->~InputImage();
    new (this) InputImage(std::move(other));
  }
  return *this;
}

InputImage::~InputImage() {
  if (mapping_ == nullptr) return;
  munmap(mapping_->address, mapping_->size);
  if (mapping_->previous != nullptr) mapping_->previous->next = mapping_->next;
  if (mapping_->next != nullptr) mapping_->next->previous = mapping_->previous;
  if (live_mappings == mapping_) live_mappings = mapping_->next;
  delete mapping_;
  mapping_ = nullptr;
}

const std::uint8_t* InputImage::mapped_bytes() const { return mapping_->address; }

std::optional<InputImage> load_input_image(const char* path, LoadFailure* failure, bool mapped) {
  LoadFailure ignored;
  LoadFailure& why = failure != nullptr ? *failure : ignored;
  why = LoadFailure::cannot_open;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return std::nullopt;
  InputImage image;
  struct stat status {};
  const bool loaded = fstat(fileno(file), &status) == 0 && !S_ISDIR(status.st_mode);
  bool too_large = false;
  try {
    if (loaded && S_ISREG(status.st_mode)) {
      if (status.st_size >= MAX_INPUT_LENGTH) {
        too_large = true;
      } else if (status.st_size > 0) {
        // A regular file: mapped; where it can't be, its length, then the whole of it in one
        // read (a short read leaves zeros).
        bool no_memory = false;
        const auto size = static_cast<std::size_t>(status.st_size);
        image.mapping_ =
            MAP_INPUT_FILES && mapped ? map_file(fileno(file), size, no_memory) : nullptr;
        if (no_memory) throw std::bad_alloc();
        if (image.mapping_ == nullptr) {
          image.read_.assign(size, 0);
          (void)std::fread(image.read_.data(), 1, size, file);
        }
        image.length = static_cast<std::int32_t>(size);
      }
    } else if (loaded) {
      // A pipe or a device has no length to take: read it to its end.
      too_large = !read_to_end(file, image.read_);
      image.length = static_cast<std::int32_t>(image.read_.size());
    }
  } catch (const std::bad_alloc&) {
    std::fclose(file);
    why = LoadFailure::no_memory;
    return std::nullopt;
  }
  std::fclose(file);
  if (!loaded) return std::nullopt;
  if (too_large) {
    why = LoadFailure::too_large;
    return std::nullopt;
  }
  why = LoadFailure::none;
  return image;
}

void catch_input_cut_short() {
  struct sigaction bus_error {};
  bus_error.sa_sigaction = input_cut_short;
  bus_error.sa_flags = SA_SIGINFO;
  sigemptyset(&bus_error.sa_mask);
  sigaction(SIGBUS, &bus_error, nullptr);
}

}  // namespace genesis::frame
