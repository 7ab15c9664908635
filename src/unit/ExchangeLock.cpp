/*
 * Hands out one recursive mutex per thread, made on that thread's first call.
 */
#include "unit/ExchangeLock.h"

std::recursive_mutex& ExchangeLock() {
    thread_local std::recursive_mutex lock;
    return lock;
}
