/*
 * Holds an INI file in memory line by line, so saving writes back untouched lines byte for byte.
 * Sections keep their header and lines; the first section has no header and holds what stands
 * before the first header. Key lines carry a case-folded name in the file's encoding. Load fills
 * the model through ReadRegularFile and Parse. Find, ReadString and ReadInt look names up by their
 * folded form, while WriteString, RemoveKey and RemoveSection edit lines and set m_modified. Save
 * writes Serialize's image only when something changed and the file was not refused on load.
 */
#include "platform/IniFile.h"

#include "platform/CodePage.h"
#include "platform/FileBytes.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/ReplaceFile.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Notepad's "Unicode" and its big-endian twin; the text between the zero bytes is no INI file
// we could edit key by key.
bool StartsAsUtf16(std::string_view bytes) {
    // Either two-byte order counts; data shorter than two bytes never does.
    return bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                 (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

// The length of the line end at pos: a carriage return and a line feed together, either alone,
// or 0 for none.
size_t LineEndAt(std::string_view bytes, size_t pos) {
    if (pos >= bytes.size()) {
        return 0;
    }
    if (bytes[pos] == '\r') {
        // CR LF is one end of two bytes, and a lone CR is an end of its own, so "a\rb" is two
        // lines.
        return pos + 1 < bytes.size() && bytes[pos + 1] == '\n' ? 2 : 1;
    }
    return bytes[pos] == '\n' ? 1 : 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && IsBlank(s[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(s[end - 1])) {
        --end;
    }
    return s.substr(begin, end - begin);
}

bool IsBlankLine(std::string_view s) {
    return Trim(s).empty();
}

// One pair of matching quotes around a value is not part of it.
std::string_view Unquote(std::string_view v) {
    // Only a matching pair is dropped: "'a\"" stays whole, as does a lone quote character.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// Windows-1252 has lower-case partners for its Latin letters above 0x7F too.
unsigned char FoldCp1252(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<unsigned char>(c + 0x20);
    }
    switch (c) {
    case 0x8A: // S caron
    case 0x8C: // OE
    case 0x8E: // Z caron
        return static_cast<unsigned char>(c + 0x10);
    case 0x9F: // Y diaeresis
        return 0xFF;
    default:
        return c;
    }
}

unsigned char FoldAscii(unsigned char c) {
    // Bytes above 0x7F are left alone, so the multi-byte sequences of UTF-8 names are never
    // altered.
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c;
}

enum class LineKind { Header, Key, Other };

// Classifies one line; name receives the header's or the key's name without blanks around it.
// A header is '[' after optional blanks up to the line's last ']'; text after it is ignored, and
// a '[' without a ']' makes an ordinary line. An ordinary line without '=' is a key with no value,
// as the profile functions read it.
LineKind Classify(std::string_view text, std::string_view& name) {
    // "  [Main] ; c" is a header named "Main", "[a" is a key named "[a", " ; x" is Other, and "=5"
    // is Other because its name is empty.
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) {
        ++start;
    }
    if (start == text.size() || text[start] == ';') {
        return LineKind::Other;
    }
    if (text[start] == '[') {
        // The last ']' closes the name, so "[a]b]" names "a]b".
        const size_t close = text.rfind(']');
        if (close != std::string_view::npos && close > start) {
            name = Trim(text.substr(start + 1, close - start - 1));
            return LineKind::Header;
        }
    }
    const size_t eq = text.find('=', start);
    name = Trim(text.substr(start, eq == std::string_view::npos ? eq : eq - start));
    return name.empty() ? LineKind::Other : LineKind::Key;
}

// The value part of a key line, blanks around it removed but quotes kept.
std::string_view RawValue(std::string_view keyLine) {
    const size_t eq = keyLine.find('=');
    // An empty view here does not tell "k=" from "k"; HasValue does.
    return eq == std::string_view::npos ? std::string_view{} : Trim(keyLine.substr(eq + 1));
}

std::string_view KeySpelling(std::string_view keyLine) {
    return Trim(keyLine.substr(0, keyLine.find('=')));
}

bool HasValue(std::string_view keyLine) {
    return keyLine.find('=') != std::string_view::npos;
}

bool HasLineEnd(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The value's parts between its line ends, as the file's lines would read them.
std::vector<std::string_view> SplitAtLineEnds(std::string_view value) {
    std::vector<std::string_view> parts;
    size_t pos = 0;
    for (;;) {
        // "a\r\nb\rc" gives "a", "b" and "c". A value ending in a line end gives an empty last
        // part.
        const size_t end = value.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            parts.push_back(value.substr(pos));
            return parts;
        }
        parts.push_back(value.substr(pos, end - pos));
        // Stepping over the whole CR LF keeps it from yielding an empty part between CR and LF.
        pos = end + LineEndAt(value, end);
    }
}

} // namespace

IniFile::IniFile(IniEncoding encoding) : m_encoding(encoding), m_textEncoding(encoding) {
    // Clear creates the nameless first section, which RemoveSection and the lookups take as always
    // present.
    Clear();
}

void IniFile::Clear() {
    m_sections.clear();
    // This nameless section has an empty folded name, so looking up section "" finds it.
    m_sections.emplace_back();
    m_lineEnd = "\r\n";
    // This reset keeps a UTF-8 mark seen by an earlier load from deciding how the next file is
    // read.
    m_textEncoding = m_encoding;
    m_byteOrderMark = false;
    m_modified = false;
}

std::string IniFile::ToFile(std::string_view text) const {
    return m_textEncoding == IniEncoding::Cp1252 ? ToCp1252(text) : std::string(text);
}

std::string IniFile::FromFile(std::string_view bytes) const {
    return m_textEncoding == IniEncoding::Cp1252 ? FromCp1252(bytes) : std::string(bytes);
}

// The text must already be in file bytes, so callers pass names through ToFile before folding.
std::string IniFile::Fold(std::string_view fileText) const {
    std::string out(fileText);
    const bool cp1252 = m_textEncoding == IniEncoding::Cp1252;
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        c = static_cast<char>(cp1252 ? FoldCp1252(b) : FoldAscii(b));
    }
    return out;
}

// A new line gets the file's line end; a non-key line is given no folded name.
IniFile::Line IniFile::MakeLine(std::string text) const {
    Line line;
    std::string_view name;
    if (Classify(text, name) == LineKind::Key) {
        line.isKey = true;
        line.foldedKey = Fold(name);
    }
    line.text = std::move(text);
    line.end = m_lineEnd;
    return line;
}

void IniFile::Parse(std::string_view bytes) {
    Clear();
    // The mark switches the text to UTF-8 whatever encoding was asked for, and Serialize writes it
    // back.
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        m_byteOrderMark = true;
        m_textEncoding = IniEncoding::Utf8;
        bytes.remove_prefix(kUtf8Mark.size());
    }
    struct Piece {
        std::string_view text;
        std::string_view end;
    };
    std::vector<Piece> pieces;
    bool sawEnd = false;
    size_t pos = 0;
    // All lines are split off first, so that a last line without an end can take the file's first
    // line end even when that end is found later.
    while (pos < bytes.size()) {
        // min turns npos into the data's end, making the last piece run to it.
        const size_t end = std::min(bytes.find_first_of("\r\n", pos), bytes.size());
        Piece piece;
        piece.text = bytes.substr(pos, end - pos);
        piece.end = bytes.substr(end, LineEndAt(bytes, end));
        pos = end + piece.end.size();
        if (!piece.end.empty() && !sawEnd) {
            m_lineEnd = std::string(piece.end);
            sawEnd = true;
        }
        pieces.push_back(piece);
    }
    for (const Piece& piece : pieces) {
        Line line;
        std::string_view name;
        const LineKind kind = Classify(piece.text, name);
        // Each header starts a new section even when its name repeats; FindSection then finds only
        // the first.
        if (kind == LineKind::Header) {
            Section& section = m_sections.emplace_back();
            section.hasHeader = true;
            section.name = std::string(name);
            section.foldedName = Fold(name);
            line.text = std::string(piece.text);
        } else {
            line = MakeLine(std::string(piece.text));
        }
        // The last line of a file may lack its line end; it gets the file's own once another
        // line follows it.
        line.end = piece.end.empty() ? m_lineEnd : std::string(piece.end);
        // noEnd lets Serialize drop the end again while this line is still the file's last.
        line.noEnd = piece.end.empty();
        if (kind == LineKind::Header) {
            m_sections.back().header = std::move(line);
        } else {
            m_sections.back().lines.push_back(std::move(line));
        }
    }
    // A freshly parsed image counts as unchanged.
    m_modified = false;
}

std::string IniFile::Serialize() const {
    std::string out(m_byteOrderMark ? kUtf8Mark : std::string_view{});
    const Line* last = nullptr;
    auto emit = [&](const Line& line) {
        out += line.text;
        out += line.end;
        last = &line;
    };
    for (const Section& section : m_sections) {
        if (section.hasHeader) {
            emit(section.header);
        }
        for (const Line& line : section.lines) {
            emit(line);
        }
    }
    // A file that ended without a line end keeps that form on the way back. Only the last emitted
    // line is trimmed, so a line that gets others behind it keeps its end.
    if (last != nullptr && last->noEnd) {
        out.resize(out.size() - last->end.size());
    }
    return out;
}

bool IniFile::Load(const std::string& path) {
    m_path = path;
    m_lastError.clear();
    m_unreadable = false;
    // The model is cleared first, so a refused file leaves it empty.
    Clear();
    auto fail = [&](const std::string& reason) {
        m_lastError = Format("Cannot read %s: %s", path.c_str(), reason.c_str());
        m_unreadable = true;
        return false;
    };
    std::string bytes;
    std::string reason;
    switch (ReadRegularFile(path, bytes, reason)) {
    case FileReadResult::Missing:
        // A missing file is no error: the model stays empty, and Save can create the file.
        return true;
    case FileReadResult::Refused:
        // A refused file sets m_unreadable, which blocks Save from overwriting contents it never
        // read.
        return fail(reason);
    case FileReadResult::Read:
        break;
    }
    if (StartsAsUtf16(bytes)) {
        return fail("it holds UTF-16 text (\"Unicode\"); save it as ANSI or UTF-8 to use it");
    }
    Parse(bytes);
    return true;
}

IniFile::Section* IniFile::FindSection(std::string_view foldedName) {
    for (Section& section : m_sections) {
        if (section.foldedName == foldedName) {
            return &section;
        }
    }
    return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view foldedName) const {
    for (const Section& section : m_sections) {
        if (section.foldedName == foldedName) {
            return &section;
        }
    }
    return nullptr;
}

const IniFile::Line* IniFile::FindKey(const Section& section, std::string_view foldedKey) const {
    for (const Line& line : section.lines) {
        // The first line with that key wins; later duplicates are shadowed.
        if (line.isKey && line.foldedKey == foldedKey) {
            return &line;
        }
    }
    return nullptr;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    const std::string foldedKey = Fold(Trim(ToFile(key)));
    if (foldedKey.empty()) {
        return std::nullopt;
    }
    // Section "" finds the nameless part before the first header.
    const Section* found = FindSection(Fold(Trim(ToFile(section))));
    if (found == nullptr) {
        return std::nullopt;
    }
    const Line* line = FindKey(*found, foldedKey);
    // A key line without '=' reads as absent, so the caller's default applies.
    if (line == nullptr || !HasValue(line->text)) {
        return std::nullopt;
    }
    // `Name = "a b" ` gives the raw value `"a b"`, which reads back as `a b`.
    return FromFile(Unquote(RawValue(line->text)));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    if (auto value = Find(section, key)) {
        return std::move(*value);
    }
    // Trailing blanks are taken off the default only; a value found in the file was trimmed
    // already.
    while (!defaultValue.empty() && (defaultValue.back() == ' ' || defaultValue.back() == '\t')) {
        defaultValue.remove_suffix(1);
    }
    return std::string(defaultValue);
}

std::int32_t IniFile::ReadInt(std::string_view section, std::string_view key,
                              std::int32_t defaultValue) const {
    const auto value = Find(section, key);
    if (!value || value->empty()) {
        return defaultValue;
    }
    return ReadInteger(*value);
}

std::int32_t IniFile::ReadInt(std::string_view section, std::string_view key,
                              std::int32_t defaultValue, std::int32_t low, std::int32_t high,
                              std::string& refusal) const {
    refusal.clear();
    const auto value = Find(section, key);
    if (!value || value->empty()) {
        return defaultValue;
    }
    const std::int32_t number = ReadInteger(*value);
    // Both bounds belong to the range.
    if (number >= low && number <= high) {
        return number;
    }
    const std::string file = m_path.empty() ? std::string() : " of " + m_path;
    // A high bound of INT32_MAX means there is no upper bound.
    const std::string range =
        high == std::numeric_limits<std::int32_t>::max()
            ? Format("at least %d", static_cast<int>(low))
            : Format("%d to %d", static_cast<int>(low), static_cast<int>(high));
    // Key 'Port' in section 'Net' with value 70000, bounds 1 and 65535 and default 0 gives
    // "Port=70000 in [Net] of <path> is out of range (1 to 65535); 0 is used".
    refusal =
        Format("%.*s=%s in [%.*s]%s is out of range (%s); %d is used", static_cast<int>(key.size()),
               key.data(), value->c_str(), static_cast<int>(section.size()), section.data(),
               file.c_str(), range.c_str(), static_cast<int>(defaultValue));
    return defaultValue;
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    for (const Section& section : m_sections) {
        // The nameless part and "[]" headers are left out.
        if (section.hasHeader && !section.foldedName.empty()) {
            names.push_back(FromFile(section.name));
        }
    }
    return names;
}

bool IniFile::HasSection(std::string_view section) const {
    const std::string folded = Fold(Trim(ToFile(section)));
    // An empty name is refused, so the nameless part never counts as a section here.
    return !folded.empty() && FindSection(folded) != nullptr;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    const Section* found = FindSection(Fold(Trim(ToFile(section))));
    if (found == nullptr) {
        return names;
    }
    // These pointers stay valid because the lines are not changed during the loop. The first
    // spelling of each key is the one reported.
    std::vector<const std::string*> seen;
    for (const Line& line : found->lines) {
        if (!line.isKey) {
            continue;
        }
        const bool known = std::any_of(seen.begin(), seen.end(), [&](const std::string* folded) {
            return *folded == line.foldedKey;
        });
        if (!known) {
            seen.push_back(&line.foldedKey);
            names.push_back(FromFile(KeySpelling(line.text)));
        }
    }
    return names;
}

bool IniFile::WriteString(std::string_view section, std::optional<std::string_view> key,
                          std::optional<std::string_view> value) {
    // Both removals report success even when there was nothing to remove.
    if (!key) {
        RemoveSection(section);
        return true;
    }
    if (!value) {
        RemoveKey(section, *key);
        return true;
    }
    // Names that would read back as something else are refused rather than written.
    const std::string_view keyName = Trim(*key);
    // Each refused form would read back differently: '=' would split the key, a line end would
    // start a new line, ';' marks a comment and '[' a header. A section name holding a line end is
    // refused for the same reason.
    if (keyName.empty() || keyName.find('=') != std::string_view::npos || HasLineEnd(keyName) ||
        keyName.front() == ';' || keyName.front() == '[' || HasLineEnd(section)) {
        return false;
    }
    return WriteValue(section, keyName, *value);
}

bool IniFile::WriteInt(std::string_view section, std::string_view key, std::int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string sectionName(Trim(ToFile(section)));
    const std::string keyName = ToFile(key);
    const std::string foldedKey = Fold(keyName);
    const std::string fileValue = ToFile(value);
    // SplitAtLineEnds always gives at least one part, so front is defined.
    const std::vector<std::string_view> parts = SplitAtLineEnds(fileValue);
    const std::string_view first = parts.front();

    // Each part after the first becomes a line of its own, classified as a later load would read
    // it; "a\nb=2" writes "key=a" and then a key line "b=2".
    auto continuation = [&]() {
        std::vector<Line> lines;
        for (size_t i = 1; i < parts.size(); ++i) {
            lines.push_back(MakeLine(std::string(parts[i])));
        }
        return lines;
    };

    Section* target = FindSection(Fold(sectionName));
    if (target == nullptr) {
        // An unknown section is added at the end of the file with its header and the new key.
        Section& added = m_sections.emplace_back();
        added.hasHeader = true;
        added.name = sectionName;
        added.foldedName = Fold(sectionName);
        added.header.text = "[" + sectionName + "]";
        added.header.end = m_lineEnd;
        added.lines.push_back(MakeLine(keyName + "=" + std::string(first)));
        for (Line& line : continuation()) {
            added.lines.push_back(std::move(line));
        }
    } else {
        auto& lines = target->lines;
        auto it = std::find_if(lines.begin(), lines.end(), [&](const Line& line) {
            return line.isKey && line.foldedKey == foldedKey;
        });
        if (it != lines.end()) {
            // A value equal to the stored raw value, quotes included, changes nothing, and
            // m_modified is left as it was.
            if (parts.size() == 1 && HasValue(it->text) && RawValue(it->text) == first) {
                return true;
            }
            // The key keeps its spelling in the file. The line now keeps its end even if it was
            // the file's last.
            it->text = std::string(KeySpelling(it->text)) + "=" + std::string(first);
            it->noEnd = false;
        } else {
            // A new key goes after the section's last non-blank line, so that the blank lines
            // that separate it from the next section stay after it.
            auto after = std::find_if(lines.rbegin(), lines.rend(),
                                      [](const Line& line) { return !IsBlankLine(line.text); });
            // after.base() points behind the last non-blank line, or at the section's start when
            // every line is blank.
            it = lines.insert(after.base(), MakeLine(keyName + "=" + std::string(first)));
        }
        std::vector<Line> more = continuation();
        // Continuation lines go directly behind the key line.
        lines.insert(it + 1, std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
    }
    m_modified = true;
    // A header inside the value would start a new section on the next load; read the image
    // the way that load will.
    const bool holdsHeader = std::any_of(parts.begin() + 1, parts.end(), [](std::string_view p) {
        std::string_view name;
        return Classify(p, name) == LineKind::Header;
    });
    if (holdsHeader) {
        // Parse clears m_modified, so it is set again afterwards.
        Parse(Serialize());
        m_modified = true;
    }
    return true;
}

void IniFile::RemoveKey(std::string_view section, std::string_view key) {
    const std::string foldedKey = Fold(Trim(ToFile(key)));
    Section* found = FindSection(Fold(Trim(ToFile(section))));
    if (found == nullptr || foldedKey.empty()) {
        return;
    }
    // Every line with that key goes, duplicates included.
    const auto removed = std::erase_if(
        found->lines, [&](const Line& line) { return line.isKey && line.foldedKey == foldedKey; });
    if (removed != 0) {
        m_modified = true;
    }
}

void IniFile::RemoveSection(std::string_view section) {
    const std::string folded = Fold(Trim(ToFile(section)));
    // The nameless part before the first header has no header to remove, only its lines.
    if (folded.empty() && !m_sections.front().lines.empty()) {
        m_sections.front().lines.clear();
        m_modified = true;
    }
    const auto removed = std::erase_if(
        m_sections, [&](const Section& s) { return s.hasHeader && s.foldedName == folded; });
    if (removed != 0) {
        m_modified = true;
    }
}

bool IniFile::Save() {
    // This refusal holds even when nothing was changed.
    if (m_unreadable) {
        m_lastError =
            Format("Not saved: %s could not be read and would lose its contents", m_path.c_str());
        return false;
    }
    // An unchanged model touches no file, not even a missing one.
    if (!m_modified) {
        return true;
    }
    if (m_path.empty()) {
        m_lastError = "Not saved: no file name";
        return false;
    }
    FileReplacement file;
    FileReplacement::Options options;
    options.InPlaceFallback = true;
    options.Create = m_createTemporary;
    options.BeforeReplace = m_beforeReplace;
    if (!file.Open(m_path, std::move(options)) || !file.Commit(Serialize())) {
        m_lastError = file.Error();
        return false;
    }
    m_lastError.clear();
    m_modified = false;
    return true;
}

std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, const std::string& path) {
    IniFile file;
    // Load's result is ignored, so an unreadable file reads as empty and each value as its
    // default.
    file.Load(path);
    return file.ReadString(section, key, defaultValue);
}

std::int32_t ReadProfileInt(std::string_view section, std::string_view key,
                            std::int32_t defaultValue, const std::string& path) {
    IniFile file;
    file.Load(path);
    return file.ReadInt(section, key, defaultValue);
}

std::vector<std::string> ReadProfileSectionNames(const std::string& path) {
    IniFile file;
    file.Load(path);
    return file.SectionNames();
}

bool WriteProfileString(std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value, const std::string& path,
                        std::string* error) {
    IniFile file;
    // When Load fails, nothing is written and the error reported is the read failure.
    bool ok = file.Load(path);
    if (ok && !file.WriteString(section, key, value)) {
        if (error != nullptr) {
            *error = "Not saved: the name cannot be stored in an INI file";
        }
        return false;
    }
    ok = ok && file.Save();
    if (!ok && error != nullptr) {
        *error = file.LastError();
    }
    return ok;
}

std::string QuotedIniValue(std::string_view value) {
    const auto blankOrQuote = [](char c) {
        return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '"' || c == '\'';
    };
    // Quoting is needed only where reading back would change the value: Trim strips outer blanks
    // and Unquote strips a quote pair. " a" is written as "\" a\"" and reads back as " a".
    if (!value.empty() && (blankOrQuote(value.front()) || blankOrQuote(value.back()))) {
        std::string quoted;
        quoted.reserve(value.size() + 2);
        quoted.append(1, '"').append(value).append(1, '"');
        return quoted;
    }
    return std::string(value);
}
