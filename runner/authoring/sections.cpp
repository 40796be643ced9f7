#include "runner/authoring/sections.hpp"

#include <algorithm>
#include <exception>
#include <vector>

#include "runner/authoring/value_printer.hpp"

namespace testrun::detail {

struct SectionNode {
  std::string name;
  std::uint32_t line = 0;
  SectionNode* parent = nullptr;
  std::vector<std::unique_ptr<SectionNode>> children;
  bool done = false;
  bool entered_child = false;  // in the current pass
};

namespace {

thread_local SectionTracker* t_tracker = nullptr;

void clear_pass_marks(SectionNode& node) {
  node.entered_child = false;
  for (const auto& child : node.children)
    clear_pass_marks(*child);
}

bool children_done(const SectionNode& node) {
  return std::all_of(node.children.begin(), node.children.end(),
                     [](const auto& child) { return child->done; });
}

}  // namespace

SectionTracker::SectionTracker() : root_(std::make_unique<SectionNode>()), current_(root_.get()) {}

SectionTracker::~SectionTracker() = default;

void SectionTracker::begin_pass() {
  clear_pass_marks(*root_);
  current_ = root_.get();
  progressed_ = false;
  unwound_ = false;
}

bool SectionTracker::another_pass() {
  // A section met once and never again (one under a condition) would otherwise keep the
  // body running for ever.
  return progressed_ && (unwound_ || !children_done(*root_));
}

SectionNode* SectionTracker::enter(std::string_view name, std::uint32_t line) {
  SectionNode* child = nullptr;
  for (const auto& existing : current_->children) {
    if (existing->name == name && existing->line == line)
      child = existing.get();
  }
  if (child == nullptr) {
    current_->children.push_back(std::make_unique<SectionNode>());
    child = current_->children.back().get();
    child->name = std::string(name);
    child->line = line;
    child->parent = current_;
  }
  if (child->done || current_->entered_child)
    return nullptr;
  current_->entered_child = true;
  current_ = child;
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
    progressed_ = true;
  }
  current_ = node->parent;
}

std::string SectionTracker::path() const {
  std::vector<const SectionNode*> nodes;
  for (const SectionNode* node = current_; node != root_.get(); node = node->parent)
    nodes.push_back(node);
  std::string out;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if (!out.empty())
      out += " / ";
    out += print_text((*it)->name);
  }
  return out;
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
  exceptions_ = std::uncaught_exceptions();
}

SectionScope::~SectionScope() {
  if (node_ != nullptr)
    tracker_->leave(node_, std::uncaught_exceptions() > exceptions_);
}

}  // namespace testrun::detail
