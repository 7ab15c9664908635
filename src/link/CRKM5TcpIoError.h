#pragma once

#include "link/CRkmioError.h"

#include <cstdint>
#include <string>
#include <utility>

// Thrown by value by the TCP transport's SendCmd and GetResponse.
struct CRKM5TcpIoError : CRkmioError {
    CRKM5TcpIoError() = default;
    CRKM5TcpIoError(std::int32_t error, std::int32_t sysError, std::string message)
        : CRkmioError(error, sysError, std::move(message)) {}
    bool OnSerialLine() const override { return false; }
};
