#pragma once

#include <mutex>

// Held from before a command is sent until its reply is interpreted, across all unit pages of
// the calling thread, so that no timer tick comes between a command and its reply. The
// window's pages all live on its one thread; a program that gives each unit a thread of its
// own lets no silent unit hold up the others.
std::recursive_mutex& ExchangeLock();
