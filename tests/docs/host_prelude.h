// What the docs' C++ fragments take a host to have about: its jobs and what
// it does with them, a queue and a waiting queue on it, its workers. Only
// declared: fragments are compiled, never run (check_snippets.sh).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "prioq.hpp"

struct Job {
  std::uint32_t key;
  std::uint32_t id;
  std::int32_t priority;
};

extern std::vector<Job> jobs;
extern Job job;
extern std::uint32_t key, value, client;
extern std::int32_t priority;
extern HRESULT hr;
extern std::string path;
extern prioq::Queue queue;
extern prioq::WaitingQueue waiting;
extern std::vector<std::thread> workers;

void process(std::uint32_t value);
void shed(const Job& job);
void discard(std::uint32_t value);
void dispose(std::uint32_t value);
