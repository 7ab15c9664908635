// Turns docs/manual.md into the HTML manual installed with the program. It knows the little
// Markdown the manual uses: headings, paragraphs, flat lists, tables, indented text blocks,
// and inline code, bold, links and pictures.
// Usage: manual-html INPUT.md OUTPUT.html
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each of &, <, > and " becomes its entity and every other byte is copied as it is, so UTF-8 text
// passes through unchanged. The result serves both as element text and as the value of a quoted
// attribute.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Inline markup of one piece of text: `code`, **bold**, [text](link), ![text](picture).
std::string Inline(const std::string& text) {
    std::string out;
    bool bold = false;
    // Every branch moves i on by itself, so the loop header has no increment.
    for (std::size_t i = 0; i < text.size();) {
        // A backtick with no closing backtick falls through and is written as a plain character.
        // Text between a pair is escaped but not scanned for bold or links.
        if (text[i] == '`') {
            const std::size_t end = text.find('`', i + 1);
            if (end != std::string::npos) {
                out += "<code>" + Escape(text.substr(i + 1, end - i - 1)) + "</code>";
                i = end + 1;
                continue;
            }
        }
        // Each "**" flips the bold state, so pairs need no matching check. An odd one left open is
        // closed at the end of the text.
        if (text.compare(i, 2, "**") == 0) {
            out += bold ? "</strong>" : "<strong>";
            bold = !bold;
            i += 2;
            continue;
        }
        // The picture test must run before the '[' test, because "![" would otherwise print '!'
        // and then be read as a link. For "![Map](map.png)", open is 2, close is 5 and end is 14,
        // giving label "Map" and target "map.png".
        const bool picture = text.compare(i, 2, "![") == 0;
        if (picture || text[i] == '[') {
            const std::size_t open = i + (picture ? 2 : 1);
            const std::size_t close = text.find("](", open);
            // Without "](" the end search is skipped, so a lone '[' is printed as text.
            const std::size_t end = close == std::string::npos ? close : text.find(')', close);
            if (end != std::string::npos) {
                const std::string label = text.substr(open, close - open);
                const std::string target = Escape(text.substr(close + 2, end - close - 2));
                out += picture ? "<img src=\"" + target + "\" alt=\"" + Escape(label) + "\">"
                               : "<a href=\"" + target + "\">" + Inline(label) + "</a>";
                i = end + 1;
                continue;
            }
        }
        out += Escape(std::string(1, text[i]));
        ++i;
    }
    // An unbalanced "**" still yields well-formed HTML, because the open strong element is closed
    // here.
    return bold ? out + "</strong>" : out;
}

// Only spaces and tabs are removed. A line made only of them gives "".
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The text of a list item's first line, or "" when the line starts none; ordered tells which.
std::string ListItem(const std::string& line, bool& ordered) {
    // An item whose text is empty, such as "- " alone, returns "" and so is not taken as an item.
    if (line.rfind("- ", 0) == 0) {
        ordered = false;
        return line.substr(2);
    }
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
        ++digits;
    }
    // "12. Step" gives digits 2 and returns "Step". "12.Step" or "12" alone start no item.
    if (digits > 0 && line.compare(digits, 2, ". ") == 0) {
        ordered = true;
        return line.substr(digits + 2);
    }
    return "";
}

// The scan starts at index 1 to skip the leading '|'. A cell is stored only when a '|' closes it,
// so text after the last bar is dropped. "| a | b |" gives {"a", "b"}. A "\|" stays in the cell
// with its backslash.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '|' && line[i - 1] != '\\') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage and 1 means a file could not be read or written.
    if (argc != 3) {
        std::cerr << "usage: manual-html INPUT.md OUTPUT.html\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "manual-html: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::ostringstream body;
    std::string title = "Lumatrel user manual";
    // Each branch below consumes at least the line it starts on, so the loop always moves forward.
    for (std::size_t i = 0; i < lines.size();) {
        const std::string& line = lines[i];
        if (Trim(line).empty()) {
            ++i;
            continue;
        }
        if (line[0] == '#') {
            // The level is the number of leading '#' characters, so "## Setup" gives level 2. A
            // level-1 heading also becomes the page title, and the last one wins. Levels above 6
            // are clamped.
            std::size_t level = line.find_first_not_of('#');
            const std::string text = Trim(line.substr(level));
            if (level == 1) {
                title = text;
            }
            level = level > 6 ? 6 : level;
            body << "<h" << level << ">" << Inline(text) << "</h" << level << ">\n";
            ++i;
            continue;
        }
        if (line[0] == '|') {
            body << "<table>\n";
            // The first row that is not a separator becomes the header row.
            bool head = true;
            for (; i < lines.size() && !lines[i].empty() && lines[i][0] == '|'; ++i) {
                // A separator row is one that contains "---" and otherwise only bars, dashes,
                // colons and spaces. It is skipped.
                if (lines[i].find("---") != std::string::npos &&
                    lines[i].find_first_not_of("|-: ") == std::string::npos) {
                    continue;
                }
                body << "<tr>";
                for (const std::string& cell : Cells(lines[i])) {
                    body << (head ? "<th>" : "<td>") << Inline(cell) << (head ? "</th>" : "</td>");
                }
                body << "</tr>\n";
                head = false;
            }
            body << "</table>\n";
            continue;
        }
        if (line.rfind("    ", 0) == 0) {
            body << "<pre>";
            // Blank lines inside an indented block, and right after it, stay in the pre element as
            // empty lines.
            for (; i < lines.size() && (lines[i].rfind("    ", 0) == 0 || Trim(lines[i]).empty());
                 ++i) {
                body << Escape(lines[i].size() >= 4 ? lines[i].substr(4) : "") << "\n";
            }
            body << "</pre>\n";
            continue;
        }
        bool ordered = false;
        if (!ListItem(line, ordered).empty()) {
            body << (ordered ? "<ol>\n" : "<ul>\n");
            while (i < lines.size()) {
                bool same = false;
                std::string item = ListItem(lines[i], same);
                // The list ends at a line that is no item, or at an item of the other kind, which
                // then starts a list of its own.
                if (item.empty() || same != ordered) {
                    break;
                }
                // Lines indented under the item continue it.
                for (++i;
                     i < lines.size() && lines[i].rfind("  ", 0) == 0 && !Trim(lines[i]).empty();
                     ++i) {
                    item += " " + Trim(lines[i]);
                }
                body << "<li>" << Inline(item) << "</li>\n";
                // A blank line is skipped only when a list item follows it, so items separated by
                // blank lines stay in one list.
                while (i < lines.size() && Trim(lines[i]).empty() && i + 1 < lines.size() &&
                       !ListItem(lines[i + 1], same).empty()) {
                    ++i;
                }
            }
            body << (ordered ? "</ol>\n" : "</ul>\n");
            continue;
        }
        std::string paragraph;
        // The paragraph ends at a blank line, a heading, a table row or a list item. Its lines are
        // joined with single spaces.
        for (; i < lines.size() && !Trim(lines[i]).empty() && lines[i][0] != '#' &&
               lines[i][0] != '|' && ListItem(lines[i], ordered).empty();
             ++i) {
            paragraph += (paragraph.empty() ? "" : " ") + Trim(lines[i]);
        }
        body << "<p>" << Inline(paragraph) << "</p>\n";
    }
    // Binary mode keeps every "\n" as a bare LF on every platform.
    std::ofstream out(argv[2], std::ios::binary);
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
        << Escape(title)
        << "</title>\n<style>body{max-width:60em;margin:auto;padding:1em;font-family:sans-serif}"
           "table{border-collapse:collapse}td,th{border:1px solid #999;padding:.2em .5em}"
           "img{max-width:100%}pre{background:#f4f4f4;padding:.5em}</style>\n</head>\n<body>\n"
        << body.str() << "</body>\n</html>\n";
    // This check after writing also catches an output file that could not be opened.
    if (!out) {
        std::cerr << "manual-html: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
