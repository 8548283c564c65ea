#pragma once
// GCC 12 can destroy the temporaries of a `co_await` expression twice (docs/architecture.md,
// "Coroutine traps"). GRIVVET_AWAIT gives an awaited call a statement of its own: the task the
// call returns is named first, and only that name is awaited.
//
//   GRIVVET_AWAIT(const auto record =, api->getDetailedMatchRecord(id, std::move(fighterUuid)));
//   GRIVVET_AWAIT(answer =, withTimeLimit(std::move(call), timers, limit));
//   GRIVVET_AWAIT(co_return, login(id));
//   GRIVVET_AWAIT(, initAccount());
//
// The first argument receives the result: a declaration or an assignment ending in `=`,
// `co_return`, or nothing. Two statements: use it where a statement may stand, one per line.

#include <utility>

#define GRIVVET_AWAIT_JOIN2(a, b) a##b
#define GRIVVET_AWAIT_JOIN(a, b) GRIVVET_AWAIT_JOIN2(a, b)
#define GRIVVET_AWAIT_TASK GRIVVET_AWAIT_JOIN(grivvetAwaitedTask, __LINE__)

#define GRIVVET_AWAIT(receiver, ...)     \
  auto GRIVVET_AWAIT_TASK = __VA_ARGS__; \
  receiver co_await std::move(GRIVVET_AWAIT_TASK)
