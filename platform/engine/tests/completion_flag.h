#pragma once

#include "engine/completion.h"

#include <qcoro/qcorotask.h>

namespace grivvet::test {

// Sets *flag once the awaitable resolves. A free function: a lambda coroutine's captures die
// with the temporary closure.
inline QCoro::Task<> flagWhenDone(Completion::Awaiter awaiter, bool* flag) {
  co_await awaiter;
  *flag = true;
}

}  // namespace grivvet::test
