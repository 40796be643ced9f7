#include "runner/supervision/wire_message.hpp"

#include <cstring>
#include <utility>

namespace testrun {
namespace {

constexpr std::size_t LENGTH_SIZE = WIRE_LENGTH_SIZE;

}  // namespace

std::string_view bare_frame(WireKind kind) {
  static const std::string in_pipe = WireWriter(WireKind::InPipe).frame();
  static const std::string wake = WireWriter(WireKind::Wake).frame();
  return kind == WireKind::InPipe ? in_pipe : wake;
}

WireWriter::WireWriter(WireKind kind) {
  bytes_.assign(LENGTH_SIZE, '\0');
  bytes_.push_back(static_cast<char>(kind));
}

WireWriter& WireWriter::u8(std::uint8_t value) {
  bytes_.push_back(static_cast<char>(value));
  return *this;
}

WireWriter& WireWriter::u64(std::uint64_t value) {
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes_.append(raw, sizeof raw);
  return *this;
}

WireWriter& WireWriter::text(std::string_view value) {
  const auto size = static_cast<std::uint32_t>(value.size());
  char raw[sizeof size];
  std::memcpy(raw, &size, sizeof size);
  bytes_.append(raw, sizeof raw);
  bytes_.append(value);
  return *this;
}

const std::string& WireWriter::frame() {
  const auto size = static_cast<std::uint32_t>(bytes_.size() - LENGTH_SIZE);
  std::memcpy(bytes_.data(), &size, sizeof size);
  return bytes_;
}

bool WireReader::take(std::size_t size, std::string_view& piece) {
  if (failed_ || rest_.size() < size) {
    failed_ = true;
    return false;
  }
  piece = rest_.substr(0, size);
  rest_.remove_prefix(size);
  return true;
}

std::uint8_t WireReader::u8() {
  std::string_view piece;
  return take(1, piece) ? static_cast<std::uint8_t>(piece[0]) : 0;
}

std::uint64_t WireReader::u64() {
  std::string_view piece;
  std::uint64_t value = 0;
  if (take(sizeof value, piece))
    std::memcpy(&value, piece.data(), sizeof value);
  return value;
}

std::string WireReader::text() {
  std::string_view piece;
  std::uint32_t size = 0;
  if (!take(sizeof size, piece))
    return {};
  std::memcpy(&size, piece.data(), sizeof size);
  return take(size, piece) ? std::string(piece) : std::string();
}

std::optional<std::string> WireFrames::next() {
  const std::size_t available = buffer_.size() - start_;
  std::uint32_t size = 0;
  if (available < LENGTH_SIZE)
    return std::nullopt;
  std::memcpy(&size, buffer_.data() + start_, sizeof size);
  if (available - LENGTH_SIZE < size)
    return std::nullopt;
  if (start_ + LENGTH_SIZE + size == buffer_.size()) {
    // The frame is all that is left (a large output arrives so): hand the buffer itself
    // over instead of copying the body out of it, so that it is held once.
    buffer_.erase(0, start_ + LENGTH_SIZE);
    start_ = 0;
    return std::exchange(buffer_, std::string());
  }
  std::string body = buffer_.substr(start_ + LENGTH_SIZE, size);
  start_ += LENGTH_SIZE + size;
  // Consumed bytes are dropped once they make up most of the buffer, so that a long run
  // neither grows it nor moves the rest on every frame.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return body;
}

}  // namespace testrun
