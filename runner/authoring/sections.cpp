#include "runner/authoring/sections.hpp"

#include <exception>
#include <functional>
#include <vector>

#include "runner/authoring/value_printer.hpp"

namespace testrun::detail {

struct SectionNode {
  std::string name;
  std::uint32_t line = 0;
  SectionNode* parent = nullptr;
  std::vector<std::unique_ptr<SectionNode>> children;  // in the order first met
  std::size_t position = 0;                            // among the parent's children
  std::size_t done_children = 0;
  // Of the pass numbered `pass` only: where the next child is expected, and whether one
  // was entered. A new pass starts them afresh without a walk over the tree.
  std::size_t pass = 0;
  std::size_t cursor = 0;
  bool entered_child = false;
  bool done = false;
};

namespace {

thread_local SectionTracker* t_tracker = nullptr;

bool children_done(const SectionNode& node) {
  return node.done_children == node.children.size();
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
  const bool needed = progressed_ && (unwound_ || !children_done(*root_));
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
  }
  SectionNode* child = nullptr;
  if (parent.cursor < parent.children.size()) {
    SectionNode* expected = parent.children[parent.cursor].get();
    if (expected->line == line && expected->name == name)
      child = expected;
  }
  if (child == nullptr) {
    if (const auto found = known_.find(Key{&parent, line, name}); found != known_.end()) {
      child = found->second;
    } else {
      auto made = std::make_unique<SectionNode>();
      made->name = std::string(name);
      made->line = line;
      made->parent = &parent;
      made->position = parent.children.size();
      child = made.get();
      parent.children.push_back(std::move(made));
      known_.emplace(Key{&parent, line, child->name}, child);
    }
  }
  parent.cursor = child->position + 1;
  if (child->done || parent.entered_child)
    return nullptr;
  parent.entered_child = true;
  current_ = child;
  last_entered_ = child;
  return child;
}

void SectionTracker::leave(SectionNode* node, bool unwinding) {
  // Of the sections an exception leaves, the first is where it came from; the ones around
  // it may hold sections the pass never reached.
  const bool complete = !unwinding || !unwound_;
  if (unwinding)
    unwound_ = true;
  if (complete && !node->done && children_done(*node)) {
    node->done = true;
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

SectionScope::~SectionScope() {
  if (node_ != nullptr)
    tracker_->leave(node_, std::uncaught_exceptions() > exceptions_);
}

}  // namespace testrun::detail
