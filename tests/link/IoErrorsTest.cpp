/*
 * Checks that the TCP and serial error types can both be caught as CRkmioError with their code,
 * system error and message intact, while each transport's own type still catches apart from the
 * other.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "link/CRKM5Rs232IoError.h"
#include "link/CRKM5TcpIoError.h"

namespace {

struct ThrowCase {
    const char* name;
    // Throws the error under test; a lambda that returns normally reaches FAIL.
    std::function<void()> raise;
    bool onSerialLine;
    int code;
    int sysError;
    std::string message;
};

class IoErrors : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(IoErrors, OneCatchTakesEitherTransportsErrorWhole) {
    const ThrowCase& row = GetParam();
    try {
        row.raise();
        FAIL() << "nothing thrown";
    } catch (const CRkmioError& error) {
        // Once only the base type is seen, OnSerialLine is how the test tells which transport
        // threw.
        EXPECT_EQ(error.OnSerialLine(), row.onSerialLine);
        EXPECT_EQ(error.m_nError, row.code);
        EXPECT_EQ(error.m_nSysError, row.sysError);
        EXPECT_EQ(error.m_strMessage, row.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, IoErrors,
                         ::testing::Values(ThrowCase{"TcpError",
                                                     [] {
                                                         throw CRKM5TcpIoError{-4008, 11, "tcp"};
                                                     },
                                                     false, -4008, 11, "tcp"},
                                           ThrowCase{
                                               "SerialError",
                                               [] {
                                                   throw CRKM5Rs232IoError{-1014, 0, "serial"};
                                               },
                                               true, -1014, 0, "serial"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IoErrors, TheTransportsOwnTypesStillCatchApart) {
    bool tcpCaught = false;
    try {
        throw CRKM5TcpIoError{-4012, 0, "x"};
    } catch (const CRKM5Rs232IoError&) {
        FAIL() << "a TCP error caught as a serial one";
    } catch (const CRKM5TcpIoError& error) {
        tcpCaught = error.m_nError == -4012;
    }
    EXPECT_TRUE(tcpCaught);
}

} // namespace
