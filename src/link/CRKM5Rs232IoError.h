#pragma once

#include "link/CRkmioError.h"

#include <cstdint>
#include <string>
#include <utility>

// Thrown by value by the serial transport's SendCmd and GetResponse.
struct CRKM5Rs232IoError : CRkmioError {
    CRKM5Rs232IoError() = default;
    CRKM5Rs232IoError(std::int32_t error, std::int32_t sysError, std::string message)
        : CRkmioError(error, sysError, std::move(message)) {}
    bool OnSerialLine() const override { return true; }
};
