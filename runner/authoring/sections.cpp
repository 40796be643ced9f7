#include "runner/authoring/sections.hpp"

#include <cstring>
#include <exception>
#include <functional>
#include <vector>

#include "runner/authoring/value_printer.hpp"

namespace testrun::detail {

namespace {

// Of two names of one size up to 16 bytes, equal heads mean equal names: a name of 8 to 16
// bytes is its first and last 8 (overlapping), a shorter one its bytes. Fixed-size loads,
// so that no comparison waits for a copy of a varying length.
struct NameHead {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool operator==(const NameHead&) const = default;
};

NameHead head_of(std::string_view name) {
  const char* bytes = name.data();
  const std::size_t size = name.size();
  NameHead head;
  if (size >= 8) {
    std::memcpy(&head.first, bytes, 8);
    std::memcpy(&head.last, bytes + size - 8, 8);
  } else if (size >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + size - 4, 4);
    head.first = first;
    head.last = last;
  } else {
    for (std::size_t i = 0; i < size; ++i)
      head.first |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return head;
}

}  // namespace

struct SectionNode {
  // A child as a pass meets it: kept end to end with its siblings, names too, so that a
  // pass walking past the done ones reads memory in order.
  struct Child {
    std::uint32_t line;
    std::uint32_t size;
    std::size_t offset;  // of the name in `names`
    NameHead head;       // the name's first bytes, compared without a call
    SectionNode* node;
    bool done;
  };

  std::string name;
  std::uint32_t line = 0;
  SectionNode* parent = nullptr;
  std::vector<std::unique_ptr<SectionNode>> owned;
  std::vector<Child> children;  // in the order first met
  std::string names;
  std::size_t position = 0;  // among the parent's children
  std::size_t done_children = 0;
  // Of the pass numbered `pass` only: where the next child is expected, whether one was
  // entered, and whether a section was met after it (not looked at: it may be one not yet
  // done). A new pass starts them afresh without a walk over the tree.
  std::size_t pass = 0;
  std::size_t cursor = 0;
  bool entered_child = false;
  bool met_after_entry = false;
  bool done = false;
};

namespace {

thread_local SectionTracker* t_tracker = nullptr;

// Whether every section met in `node` is done: known to be, when this pass met none after
// the one it entered there.
bool children_done(const SectionNode& node, std::size_t pass) {
  return node.done_children == node.children.size() && !(node.pass == pass && node.met_after_entry);
}

std::string path_of(const SectionNode* node, const SectionNode* root) {
  std::vector<const SectionNode*> nodes;
  for (; node != nullptr && node != root; node = node->parent)
    nodes.push_back(node);
  std::string out;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if (!out.empty())
      out += " / ";
    out += print_text((*it)->name);
  }
  return out;
}

}  // namespace

std::size_t SectionTracker::KeyHash::operator()(const Key& key) const {
  const std::size_t h = std::hash<std::string_view>{}(key.name);
  return h ^ (std::hash<const void*>{}(key.parent) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2) +
              key.line);
}

SectionTracker::SectionTracker(std::size_t max_passes)
    : root_(std::make_unique<SectionNode>()), current_(root_.get()), max_passes_(max_passes) {}

SectionTracker::~SectionTracker() = default;

void SectionTracker::begin_pass() {
  ++passes_;
  current_ = root_.get();
  last_entered_ = nullptr;
  progressed_ = false;
  unwound_ = false;
}

bool SectionTracker::another_pass() {
  // A section met once and never again (one under a condition) would otherwise keep the
  // body running for ever.
  const bool needed = progressed_ && (unwound_ || !children_done(*root_, passes_));
  if (needed && passes_ >= max_passes_) {
    unsettled_ = true;
    return false;
  }
  return needed;
}

std::string SectionTracker::unsettled() const {
  if (!unsettled_)
    return {};
  std::string text = "the body ran " + std::to_string(passes_) +
                     " times, the most a test's sections may take, and still had sections to run";
  if (last_entered_ != nullptr)
    text += " (the last run was in section " + path_of(last_entered_, root_.get()) + ")";
  return text + ": a section must have the same name in every run";
}

SectionNode* SectionTracker::enter(std::string_view name, std::uint32_t line) {
  SectionNode& parent = *current_;
  if (parent.pass != passes_) {
    parent.pass = passes_;
    parent.cursor = 0;
    parent.entered_child = false;
    parent.met_after_entry = false;
  }
  // After the one this pass entered here, a section is passed by unseen: the next pass
  // learns it, if it is still to do.
  if (parent.entered_child) {
    parent.met_after_entry = true;
    return nullptr;
  }
  SectionNode* child = nullptr;
  if (parent.cursor < parent.children.size()) {
    const SectionNode::Child& expected = parent.children[parent.cursor];
    if (expected.line == line && expected.size == name.size() && expected.head == head_of(name) &&
        (name.size() <= 16 ||
         std::memcmp(parent.names.data() + expected.offset, name.data(), name.size()) == 0)) {
      ++parent.cursor;
      if (expected.done)
        return nullptr;
      child = expected.node;
    }
  }
  if (child == nullptr) {
    child = look_up(parent, name, line);
    parent.cursor = child->position + 1;
    if (child->done)
      return nullptr;
  }
  parent.entered_child = true;
  current_ = child;
  last_entered_ = child;
  return child;
}

SectionNode* SectionTracker::look_up(SectionNode& parent, std::string_view name,
                                     std::uint32_t line) {
  if (const auto found = known_.find(Key{&parent, line, name}); found != known_.end())
    return found->second;
  auto made = std::make_unique<SectionNode>();
  made->name = std::string(name);
  made->line = line;
  made->parent = &parent;
  made->position = parent.children.size();
  SectionNode* child = made.get();
  parent.children.push_back({line, static_cast<std::uint32_t>(name.size()), parent.names.size(),
                             head_of(name), child, false});
  parent.names += name;
  parent.owned.push_back(std::move(made));
  known_.emplace(Key{&parent, line, child->name}, child);
  return child;
}

void SectionTracker::leave(SectionNode* node, bool unwinding) {
  // Of the sections an exception leaves, the first is where it came from; the ones around
  // it may hold sections the pass never reached.
  const bool complete = !unwinding || !unwound_;
  if (unwinding)
    unwound_ = true;
  if (complete && !node->done && children_done(*node, passes_)) {
    node->done = true;
    node->parent->children[node->position].done = true;
    ++node->parent->done_children;
    progressed_ = true;
  }
  current_ = node->parent;
}

std::string SectionTracker::path() const {
  return path_of(current_, root_.get());
}

SectionTrackerScope::SectionTrackerScope(SectionTracker& tracker) : previous_(t_tracker) {
  t_tracker = &tracker;
}

SectionTrackerScope::~SectionTrackerScope() {
  t_tracker = previous_;
}

SectionTracker* current_section_tracker() {
  return t_tracker;
}

std::string section_path() {
  return t_tracker == nullptr ? std::string() : t_tracker->path();
}

SectionScope::SectionScope(std::string_view name, std::uint32_t line) : tracker_(t_tracker) {
  if (tracker_ == nullptr)
    return;
  node_ = tracker_->enter(name, line);
  entered_ = node_ != nullptr;
  if (entered_)
    exceptions_ = std::uncaught_exceptions();
}

void SectionScope::leave() {
  tracker_->leave(node_, std::uncaught_exceptions() > exceptions_);
}

}  // namespace testrun::detail
