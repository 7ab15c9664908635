/*
 * Finds units by sending a fixed enquiry datagram to each adapter's directed broadcast address and
 * collecting the answers. DiscoverUnits clears Found, then EnquireAllAdapters resets FoundCount
 * and calls EnquireOnAdapter for each adapter. EnquireOnAdapter listens on a non-blocking UDP
 * socket for one second and passes each datagram to TakeAnswer. TakeAnswer parses the serial
 * number and address and appends new units to Found. Afterwards DiscoverUnits looks for addresses
 * held twice. Found, FoundCount and the span depth of m_waits are shared by these calls. All
 * adapters' windows are one wait, because the outer span stays open over them.
 */
#include "protocol/UnitDiscovery.h"

#include "platform/CodePage.h"
#include "platform/Format.h"
#include "platform/NetworkAdapters.h"
#include "platform/Trace.h"
#include "platform/UniqueFd.h"
#include "protocol/NextToken.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// All 15 bytes are sent, the trailing zeros included, because sendto is given sizeof.
constexpr char kEnquiry[15] = {'R', 'K', 'M', '5', '.', 'E', 'n', 'q', 'u', 'i', 'r', 'e', 0, 0, 0};
// How long an adapter is listened to after its enquiry: the second that ten receive attempts
// 100 ms apart take.
constexpr int kWindowMs = 1000;
// recvfrom cuts a longer datagram to this size.
constexpr std::size_t kMaxDatagram = 1000;

} // namespace

UnitDiscovery::UnitDiscovery(NetworkAdapterSource& adapters, std::uint16_t port)
    : m_adapters(adapters), m_port(port) {}

bool UnitDiscovery::DiscoverUnits(FoundUnits& found, int listMode, std::string& report) {
    // Cleared here and not in EnquireAllAdapters, so entries beyond this run's count are empty in
    // the copy handed back.
    Found.fill(FoundUnit{});
    // The heading is set even when no duplicate is found; the return value tells whether it
    // matters.
    report = "Error Ip-Adresse exists multiple times:";
    const int n = EnquireAllAdapters(listMode);
    bool duplicate = false;
    // Each unordered pair is checked once, so three units on one address add three entries.
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (Found[i].Address == Found[j].Address) {
                report += Format("\nIp-Adr:%s\n    --> SerNr1 : %s\n    --> SerNr2 : %s",
                                 Found[i].Address.c_str(), Found[j].SerNr.c_str(),
                                 Found[i].SerNr.c_str());
                duplicate = true;
            }
        }
    }
    found = Found;
    return duplicate;
}

int UnitDiscovery::EnquireAllAdapters(int listMode) {
    // The windows of all adapters are one wait for the operator.
    WaitReports::Span wait(m_waits);
    FoundCount = 0;
    Trace("detectgigecams\n");
    const auto adapters = m_adapters.Adapters();
    if (adapters) {
        for (const NetworkAdapter& adapter : *adapters) {
            const std::string broadcast = DottedAddress(adapter.Address | ~adapter.Mask);
            Trace(Format("detectgigecams:%s\n", broadcast.c_str()));
            EnquireOnAdapter(broadcast, listMode);
        }
    }
    Trace(Format("anz detected cams:%x\n", static_cast<unsigned>(FoundCount)));
    return FoundCount;
}

void UnitDiscovery::EnquireOnAdapter(const std::string& broadcast, int listMode) {
    Trace("detectcams\n");
    // An adapter whose broadcast text does not parse is skipped without a trace.
    const auto address = ParseDottedAddress(broadcast);
    if (!address) {
        return;
    }
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        return;
    }
    const int one = 1;
    // Broadcast sends are refused unless SO_BROADCAST is set, so the adapter is skipped when
    // setting it fails.
    if (::setsockopt(fd.Get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
        return;
    }
    // Non-blocking, so an empty read returns EAGAIN instead of sleeping, and the loop can poll in
    // slices and report each one.
    const int flags = ::fcntl(fd.Get(), F_GETFL, 0);
    ::fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_port);
    // The parsed address is in host order, so htonl converts it for the socket.
    to.sin_addr.s_addr = htonl(*address);
    if (::sendto(fd.Get(), kEnquiry, sizeof kEnquiry, 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) < 0) {
        return;
    }
    // The window is fixed from the send, however many answers come in it: each one is taken
    // as it arrives, and none uses up the time another unit has to answer.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(kWindowMs);
    const std::string what = "discovery enquiry on " + broadcast;
    WaitReports::Span wait(m_waits);
    char buffer[kMaxDatagram];
    for (;;) {
        // The sender's address is not kept; the unit's address comes from the answer text.
        const ssize_t n = ::recvfrom(fd.Get(), buffer, sizeof buffer, 0, nullptr, nullptr);
        // Any error other than "no data yet" or an interrupt ends this adapter's window early.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        if (n >= 0) {
            Trace(Format("datlength1:%d\n", static_cast<int>(n)));
            TakeAnswer(buffer, static_cast<std::size_t>(n), listMode);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // Checked after an answer is taken, so a datagram read at the deadline still counts.
        if (left.count() <= 0) {
            break;
        }
        // Sleeps only after an empty read, so answers that arrive together are drained without
        // waiting.
        if (n < 0) {
            pollfd pfd{fd.Get(), POLLIN, 0};
            ::poll(&pfd, 1, std::min(static_cast<int>(left.count()), kWaitSliceMs));
            // The elapsed time is capped at the window in the report, so an overlong poll shows at
            // most 1000 of 1000.
            const int elapsed =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
            // Told to stop, the window ends as when its time is up.
            if (!m_waits.Report(what, std::min(elapsed, kWindowMs), kWindowMs)) {
                break;
            }
        }
    }
    ::shutdown(fd.Get(), SHUT_WR);
}

void UnitDiscovery::TakeAnswer(const char* data, std::size_t length, int listMode) {
    // Datagrams shorter than 12 bytes are ignored.
    if (length < 12) {
        return;
    }
    Trace(Format("datlength:%d\n", static_cast<int>(length)));
    // The text ends at the first NUL, or at the datagram's end when there is none.
    const std::size_t end = std::find(data, data + length, '\0') - data;
    const std::string text = FromCp1252(std::string_view(data, end));

    // Lines are taken one per line feed, so an empty second line leaves the address where
    // the units put it.
    std::string lines[4];
    std::size_t start = 0;
    // "a\nb" fills only two lines, because start passes the end. A text ending in '\n' leaves one
    // more empty line. Lines that are not filled stay empty.
    for (std::string& line : lines) {
        if (start > text.size()) {
            break;
        }
        const std::size_t stop = std::min(text.find('\n', start), text.size());
        line = text.substr(start, stop - start);
        start = stop + 1;
    }
    const std::string& line1 = lines[0];
    int fieldPosition = 0;
    std::string serial;
    // The serial number is the fifth '.'-separated field of the first line; the loop reads all
    // seven fields but keeps only the fifth.
    for (int field = 1; field <= 7; ++field) {
        const std::string token = NextToken(line1, ".", fieldPosition);
        if (field == 5) {
            serial = token;
        }
    }
    std::string address = lines[2];
    // A fourth line that starts with "NC" means not connected; anything else, an empty line
    // included, reads as already connected.
    const std::string state = lines[3].rfind("NC", 0) == 0 ? "not connected" : "already connected";
    // Built before the carriage returns are stripped, so in every mode the list line keeps the
    // address as received.
    const std::string listLine = serial + "  -  " + address + "  -  " + state;
    if (listMode == 0) {
        // Carriage returns are removed from the stored address only in list mode 0.
        address.erase(std::remove(address.begin(), address.end(), '\r'), address.end());
    }
    // A unit that names no address cannot be connected, whatever serial number it gives.
    if (address.find_first_not_of('\r') == std::string::npos) {
        return;
    }
    // Once the array holds 20 units, further answers are dropped.
    if (FoundCount == static_cast<int>(Found.size())) {
        return;
    }
    // A serial number already held drops the answer, so a unit heard on two adapters keeps the
    // first address it gave.
    for (int i = 0; i < FoundCount; ++i) {
        if (Found[i].SerNr == serial) {
            return;
        }
    }
    Found[FoundCount] = {address, serial};
    Trace(Format("ip:%s,ser:%s\n", address.c_str(), serial.c_str()));
    ++FoundCount;
    // Only a newly added unit yields a list line.
    if (listMode == 1 && OnListLine) {
        OnListLine(listLine);
    }
}
