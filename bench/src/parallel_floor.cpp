// Floor for the parallel benefit: COUNT tests of SPIN busy-loop iterations each, every
// test on a thread of its own (2 MiB stack, named after the test), at most THREADS at
// once; the main thread waits for any test to end, joins its thread and starts the next.
// The least any runner that gives each test a fresh thread can do.
//
// usage: parallel_floor COUNT SPIN THREADS
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "spin.hpp"

namespace {

struct Shared {
  std::mutex mutex;
  std::condition_variable ended;
  std::deque<std::size_t> done;  // slots whose test ended
};

struct Slot {
  Shared* shared = nullptr;
  std::size_t index = 0;
  std::uint64_t iterations = 0;
  std::string name;
  pthread_t thread{};
};

void* body(void* arg) {
  auto* slot = static_cast<Slot*>(arg);
  pthread_setname_np(pthread_self(), slot->name.c_str());
  bench::spin(slot->iterations);
  {
    const std::lock_guard<std::mutex> lock(slot->shared->mutex);
    slot->shared->done.push_back(slot->index);
  }
  slot->shared->ended.notify_one();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: parallel_floor COUNT SPIN THREADS\n");
    return 2;
  }
  const std::size_t count = std::strtoull(argv[1], nullptr, 10);
  const std::uint64_t iterations = std::strtoull(argv[2], nullptr, 10);
  const std::size_t threads = std::max<std::size_t>(1, std::strtoull(argv[3], nullptr, 10));

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
  Shared shared;
  std::vector<Slot> slots(threads);
  std::vector<std::size_t> free_slots;
  for (std::size_t i = 0; i < threads; ++i) {
    slots[i].shared = &shared;
    slots[i].index = i;
    slots[i].iterations = iterations;
    free_slots.push_back(i);
  }
  std::size_t started = 0;
  std::size_t running = 0;
  while (started < count || running > 0) {
    while (started < count && !free_slots.empty()) {
      Slot& slot = slots[free_slots.back()];
      free_slots.pop_back();
      slot.name = "group_" + std::to_string(started / 100) + "::test_" + std::to_string(started);
      slot.name.resize(std::min<std::size_t>(slot.name.size(), 15));
      if (pthread_create(&slot.thread, &attr, body, &slot) != 0)
        return 1;
      ++started;
      ++running;
    }
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.ended.wait(lock, [&] { return !shared.done.empty(); });
    const std::size_t index = shared.done.front();
    shared.done.pop_front();
    lock.unlock();
    pthread_join(slots[index].thread, nullptr);
    free_slots.push_back(index);
    --running;
  }
  pthread_attr_destroy(&attr);
  return 0;
}
