/*
 * Generates price list files whose content depends only on the arguments and fixed seeds. A seeded
 * generator draws each article into a struct, the struct is appended as text to a buffer, and the
 * buffer goes to its file whenever it reaches 1 MiB and once more at the end. Each draw moves the
 * generator on, so adding, dropping or reordering one, or changing the length of a word list,
 * alters the lines after it. Lists written side by side share the drawn articles, while their
 * differences come mostly from a generator that each older list has for itself. The article count
 * is computed from the same line positions that the writers use.
 */
#include "PriceListGenerator.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pricelist::bench {

namespace {

// Eleven column names, each followed by a comma, just as the data rows end with one. It is plain
// ASCII and so needs no conversion to Windows-1252.
constexpr std::string_view CaptionLine =
    "Bezeichnung,Artikelnummer,Beschreibung,Hinweis,Gruppe,Einheit,Lager,Rabatt,Preis netto,Preis brutto,Stand,\r\n";

constexpr std::uint64_t ListSeed = 0x4D6F7276616C79ULL;

// Where in every run of 500 body lines the two kinds of passed-over lines stand.
constexpr long long LinesPerRun = 500;
constexpr long long BlankLineSlot = 137;
constexpr long long CommentLineSlot = 389;

// A generator of our own rather than <random>'s distributions, whose results differ between
// standard libraries: the list must be byte for byte the same wherever it is generated.
class SplitMix64
{
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) { }

    // The state advances by a fixed step and the result is a mixed copy of it. Unsigned 64-bit
    // arithmetic wraps by definition, which keeps the sequence the same on every platform.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform enough in [0, bound) for bounds this small.
    unsigned below(unsigned bound) { return static_cast<unsigned>(next() % bound); }
    // `n` must not be 0, since below takes a remainder by it.
    bool oneIn(unsigned n) { return below(n) == 0; }

private:
    std::uint64_t m_state;
};

// The word lists are written in UTF-8 here for the reader's sake and converted once to the
// Windows-1252 bytes the files hold.
std::string toWindows1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // The lead byte gives the length of the sequence and the top bits of the code. For "ü",
        // bytes C3 BC, the lead leaves 3, and (3 << 6) | 0x3C gives 0xFC, which is also its
        // Windows-1252 byte.
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t code = lead;
        std::size_t length = 1;
        if (lead >= 0xF0)
            length = 4, code = lead & 0x07;
        else if (lead >= 0xE0)
            length = 3, code = lead & 0x0F;
        else if (lead >= 0xC0)
            length = 2, code = lead & 0x1F;
        // The test against size() keeps a sequence cut off at the end from being read past the
        // text.
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;

        // These four have code points above 0xFF but a single byte in Windows-1252, so each needs
        // its own case. Letters such as "ß" have the same value in both and take the default. A
        // new word with another character above 0xFF throws as soon as WordLists is built, until a
        // case is added here.
        switch (code) {
        case U'€': out.push_back('\x80'); break;
        case U'„': out.push_back('\x84'); break;
        case U'“': out.push_back('\x93'); break;
        case U'–': out.push_back('\x96'); break;
        default:
            if (code > 0xFF)
                throw std::logic_error("word list has a character outside Windows-1252");
            out.push_back(static_cast<char>(code));
        }
    }
    return out;
}

std::vector<std::string> wordList(std::initializer_list<std::string_view> words)
{
    std::vector<std::string> list;
    list.reserve(words.size());
    for (const std::string_view word : words)
        list.push_back(toWindows1252(word));
    return list;
}

// The default initializers convert every word when an object is built, so a writer makes one
// before its loop and only reads it afterwards. Commas inside a word are written as "\\," so that
// they do not end the field.
struct WordLists
{
    std::vector<std::string> articles = wordList({
        "Sechskantschraube", "Zylinderschraube", "Senkkopfschraube", "Holzschraube", "Spanplattenschraube",
        "Flügelmutter", "Hutmutter", "Sicherungsmutter", "Unterlegscheibe", "Federring", "Dübel",
        "Gewindestange", "Schlauchschelle", "Kabelbinder", "Türgriff", "Schließzylinder", "Möbelscharnier",
        "Kugellager", "Winkelverbinder", "Lochplatte", "Stahlnagel", "Blindniete", "Gewindeeinsatz",
        "Bohrer HSS", "Steinbohrer", "Bithalter", "Schraubendreher", "Maulschlüssel", "Rohrzange",
        "Dichtungsring", "Kupferfitting", "Absperrventil", "Duschschlauch", "Abzweigdose", "Lüsterklemme",
        "Wandhaken", "Kleiderhaken", "Schubladenführung", "Gasdruckfeder", "Stützwinkel",
    });
    std::vector<std::string> sizes = wordList({
        "M3x10", "M4x20", "M5x25", "M6x30", "M8x40", "M10x60", "M12", "6 mm", "8 mm", "10 mm", "4\\,0x40",
        "5\\,0x60", "20–32 mm", "1/2\"", "3/4\"", "1 m", "2 m", "30/35", "6204-2RS", "Größe 3", "Ø 12 mm",
        "100 St.", "250 mm", "300x8",
    });
    std::vector<std::string> materials = wordList({
        "verzinkt", "Edelstahl A2", "Edelstahl A4", "Messing", "Messing vernickelt", "Stahl schwarz",
        "Aluminium eloxiert", "Kunststoff weiß", "Nylon", "Kupfer", "feuerverzinkt", "gelb chromatiert",
        "Zinkdruckguss", "Gusseisen",
    });
    std::vector<std::string> uses = wordList({
        "für Außenbereich", "rostfrei", "für Möbelbau", "DIN 933", "DIN 912", "ISO 7380", "für Holz",
        "für Beton", "säurebeständig", "mit Prüfzeichen", "Qualität 8.8", "für Rohre", "hitzebeständig",
        "für Trockenbau", "mit Überwurfmutter", "schwere Ausführung",
    });
    std::vector<std::string> notes = wordList({
        "Auslaufartikel", "Nur solange Vorrat reicht", "Lieferzeit 2–3 Wochen", "„Neu“ im Sortiment",
        "Preisänderung vorbehalten", "Mindestabnahme 10", "Ersatz für alte Nr.", "Bestellartikel",
    });
    std::vector<std::string> groups = wordList({
        "Befestigung", "Beschläge", "Werkzeug", "Sanitär", "Elektro", "Eisenwaren", "Gartenbedarf",
        "Schließtechnik",
    });
    std::vector<std::string> units = wordList({
        "Stück", "Packung", "Karton", "Meter", "Paar", "Satz", "Rolle", "Beutel",
    });
    // "0" stands here twice, so that two draws in eight give no discount.
    std::vector<std::string> discounts = wordList({"0", "0", "3", "5", "10", "12\\,5", "15", "2\\,5"});
    std::vector<std::string> dates = wordList({"01.01.2024", "01.03.2024", "15.04.2024", "01.07.2024", "02.09.2024"});
    std::string comment = toWindows1252(",--- Sonderposten ab Lager Mühlheim\\, Abholung nur nach Rücksprache ---,");
};

// Uses up exactly one draw. The list must not be empty, as its size is the divisor in below.
const std::string &pick(SplitMix64 &random, const std::vector<std::string> &list)
{
    return list[random.below(static_cast<unsigned>(list.size()))];
}

void appendNumber(std::string &out, unsigned long long number)
{
    // Room for the 20 digits of the largest 64-bit number and the terminating zero.
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%llu", number);
    out.append(digits, static_cast<std::size_t>(length));
}

// A price in the German form the lists use, with its comma escaped: "1.234\,50".
void appendPrice(std::string &out, unsigned long long cents)
{
    // 123450 cents are 1234 euros: "1" is written, then ".234", then "\,50". The group is padded
    // to three digits, so 1005 euros become "1.005". Only one point is set, which is enough below
    // a million euros.
    const unsigned long long euros = cents / 100;
    if (euros >= 1000) {
        appendNumber(out, euros / 1000);
        char group[8];
        std::snprintf(group, sizeof group, ".%03llu", euros % 1000);
        out.append(group);
    } else {
        appendNumber(out, euros);
    }
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, "\\,%02llu", cents % 100);
    out.append(fraction);
}

// Cents of a net price: mostly small parts, now and then a machine part worth thousands.
unsigned long long netPrice(SplitMix64 &random)
{
    // One draw in ten gives 10.00 to 5009.99 euros, two give 5.00 to 204.99, and the other seven
    // 0.05 to 15.04. The price is never 0.
    switch (random.below(10)) {
    case 0: return 1000 + random.below(500000);
    case 1:
    case 2: return 500 + random.below(20000);
    default: return 5 + random.below(1500);
    }
}

// One article as drawn, in pieces, so that a second list can hold the same article with
// another number or price. The draws happen in the same order as the line is written.
struct Article
{
    std::string name;   // 0 Bezeichnung
    std::string number; // 1 Artikelnummer
    std::string middle; // 2 to 7, each with its comma
    bool onRequest = false;
    unsigned long long net = 0; // cents
    std::string date;   // 10 Stand
};

// Sets every field anew, so callers can reuse one Article and keep the capacity of its strings.
// The number of draws varies from article to article, as the use, the note and the price are not
// always drawn.
void drawArticle(Article &article, SplitMix64 &random, const WordLists &words)
{
    // 0 Bezeichnung
    article.name.assign(pick(random, words.articles)).push_back(' ');
    article.name.append(pick(random, words.sizes));
    // 1 Artikelnummer
    article.number.assign(random.oneIn(4) ? "A-" : "MV-");
    appendNumber(article.number, 10000 + random.below(90000));
    // 2 Beschreibung, often with an escaped comma between its parts
    std::string &out = article.middle;
    out.assign(pick(random, words.materials));
    if (!random.oneIn(3))
        out.append("\\, ").append(pick(random, words.uses));
    out.push_back(',');
    // 3 Hinweis, mostly empty
    if (random.oneIn(6))
        out.append(pick(random, words.notes));
    out.push_back(',');
    // 4 Gruppe, 5 Einheit, 6 Lager, 7 Rabatt
    out.append(pick(random, words.groups)).push_back(',');
    out.append(pick(random, words.units)).push_back(',');
    appendNumber(out, random.below(2500));
    out.push_back(',');
    out.append(pick(random, words.discounts)).push_back(',');
    // 8 Preis netto, 9 Preis brutto; a price on request leaves both empty
    article.onRequest = random.oneIn(40);
    article.net = article.onRequest ? 0 : netPrice(random);
    // 10 Stand
    article.date = pick(random, words.dates);
}

void appendArticle(std::string &out, const Article &article)
{
    out.append(article.name).push_back(',');
    out.append(article.number).push_back(',');
    out.append(article.middle);
    // Two empty fields keep the row at eleven columns when there is no price.
    if (article.onRequest) {
        out.append(",,");
    } else {
        appendPrice(out, article.net);
        out.push_back(',');
        // Adding 50 before the division rounds to the nearest cent: 1250 net gives 148750 + 50,
        // divided by 100, so 1488.
        appendPrice(out, (article.net * 119 + 50) / 100); // 19 % VAT
        out.push_back(',');
    }
    out.append(article.date).append(",\r\n");
}

// Closes the file when an exception leaves a writer early. On the normal path the writers release
// the file and call fclose themselves, because a destructor could not report that closing failed.
struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// Takes the reason from errno, so it has to be called straight after the call that failed.
[[noreturn]] void fail(const std::string &what, const std::string &path)
{
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Counts the lines slot, slot + 500, slot + 1000 and so on up to bodyLines. For 999 body lines and
// slot 137 that is 862 / 500 + 1 = 2. The comparison is needed because division truncates towards
// zero: 100 body lines would otherwise count 1 instead of 0.
long long slotsUpTo(long long bodyLines, long long slot)
{
    return bodyLines >= slot ? (bodyLines - slot) / LinesPerRun + 1 : 0;
}

} // namespace

void writePriceList(const std::string &path, long long lines)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        fail("cannot create", path);

    const WordLists words;
    SplitMix64 random(ListSeed);
    Article article;
    std::string chunk;
    constexpr std::size_t ChunkSize = 1 << 20;
    // The extra 1024 bytes take the line that carries the chunk past ChunkSize, so the buffer does
    // not have to grow.
    chunk.reserve(ChunkSize + 1024);

    const auto flush = [&] {
        if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size())
            fail("cannot write", path);
        chunk.clear();
    };

    // With `lines` at 0 or below, neither the caption nor the loop adds anything, and the final
    // flush of an empty chunk succeeds, which leaves an empty file.
    if (lines > 0)
        chunk.append(CaptionLine);
    for (long long line = 1; line < lines; ++line) {
        const long long slot = line % LinesPerRun;
        if (slot == BlankLineSlot)
            chunk.append("\r\n");
        else if (slot == CommentLineSlot)
            chunk.append(words.comment).append("\r\n");
        else
            drawArticle(article, random, words), appendArticle(chunk, article);
        if (chunk.size() >= ChunkSize)
            flush();
    }
    flush();
    // The last buffered bytes may reach the disk only on closing, so a full disk can show up here
    // first. release() keeps FileCloser from closing the file a second time.
    if (std::fclose(file.release()) != 0)
        fail("cannot write", path);
}

void writeComparedPriceLists(const std::string &newerPath, const std::string &olderPath, long long lines)
{
    writeOlderPriceLists(newerPath, {olderPath}, lines);
}

void writeOlderPriceLists(const std::string &newerPath, const std::vector<std::string> &olderPaths, long long lines)
{
    // An older list as it is written beside the newer one: what differs in it is drawn apart
    // from the articles, so that the newer list is the same however many older ones it has.
    struct Older
    {
        std::string path;
        std::unique_ptr<std::FILE, FileCloser> file;
        std::string chunk;
        SplitMix64 changes;
        unsigned long long goneNumbers; // the last number given to one of its gone articles
    };

    std::unique_ptr<std::FILE, FileCloser> newerFile(std::fopen(newerPath.c_str(), "wb"));
    if (!newerFile)
        fail("cannot create", newerPath);
    constexpr std::size_t ChunkSize = 1 << 20;
    std::vector<Older> olders;
    olders.reserve(olderPaths.size());
    for (std::size_t i = 0; i < olderPaths.size(); ++i) {
        // The index is mixed into the seed to give each older list its own sequence of changes.
        // Gone articles of list 1 are numbered from 100000001 and those of list 2 from 200000001,
        // clear of the shared serial numbers while fewer than 100 million are used in each range.
        // The first list takes its numbers from `serial` instead. The initializers must follow the
        // order of the fields.
        Older older{olderPaths[i], std::unique_ptr<std::FILE, FileCloser>(std::fopen(olderPaths[i].c_str(), "wb")),
                    {}, SplitMix64(ListSeed ^ 0x436F6D70617265ULL ^ (i * 0x9E3779B97F4A7C15ULL)),
                    i * 100'000'000ULL};
        if (!older.file)
            fail("cannot create", older.path);
        older.chunk.reserve(ChunkSize + 1024);
        olders.push_back(std::move(older));
    }

    const WordLists words;
    SplitMix64 random(ListSeed);
    Article article;
    Article changed;
    Article gone;
    unsigned long long serial = 0;
    // Replaces the drawn number. The buffer just holds "MV-", 20 digits and the terminating zero.
    // The 7 is a minimum width, so longer numbers are written in full.
    const auto number = [](Article &a, unsigned long long n) {
        char text[24];
        std::snprintf(text, sizeof text, "MV-%07llu", n);
        a.number = text;
    };
    std::string newer;
    newer.reserve(ChunkSize + 1024);
    // Takes the chunk, file and path as arguments, because the newer list and each older one fill
    // up and are written independently.
    const auto flush = [](std::string &chunk, std::FILE *file, const std::string &path) {
        if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size())
            fail("cannot write", path);
        chunk.clear();
    };

    if (lines > 0) {
        newer.append(CaptionLine);
        for (Older &older : olders)
            older.chunk.append(CaptionLine);
    }
    for (long long line = 1; line < lines; ++line) {
        const long long slot = line % LinesPerRun;
        if (slot == BlankLineSlot) {
            newer.append("\r\n");
            for (Older &older : olders)
                older.chunk.append("\r\n");
        } else if (slot == CommentLineSlot) {
            newer.append(words.comment).append("\r\n");
            for (Older &older : olders)
                older.chunk.append(words.comment).append("\r\n");
        } else {
            drawArticle(article, random, words);
            number(article, ++serial);
            appendArticle(newer, article);
            for (std::size_t i = 0; i < olders.size(); ++i) {
                Older &older = olders[i];
                // One draw from 0 to 999 decides for each article and older list: 0 to 9 replaces
                // the article, 10 to 109 changes its price, and anything else copies it unchanged.
                const unsigned kind = older.changes.below(1000);
                if (kind < NewPerMille) {
                    // A new article here, and in the older list one that is gone in its place.
                    // The first older list draws it among the articles and numbers it among
                    // them, as the comparison's lists always had it; the others draw and
                    // number theirs apart.
                    if (i == 0) {
                        // This moves on the generator that the newer list draws from too, so
                        // replacements in the first older list shape the later articles of the
                        // newer one. Lists after the first must not touch `random`.
                        drawArticle(gone, random, words);
                        // Taking the next serial leaves a gap in the newer list: if article 7 is
                        // replaced, the gone one becomes 8 and the next article 9.
                        number(gone, ++serial);
                    } else {
                        drawArticle(gone, older.changes, words);
                        number(gone, ++older.goneNumbers);
                    }
                    appendArticle(older.chunk, gone);
                } else if (kind < NewPerMille + ChangedPricePerMille) {
                    // The older price lay up to a fifth above or below.
                    changed = article;
                    // The step runs from 1 to net / 5 + 1 cents, so the older price always
                    // differs; for 1000 cents it lies between 799 and 1201. The added 1 also keeps
                    // the bound above 0 when the net price is 0.
                    const unsigned long long step = 1 + older.changes.below(static_cast<unsigned>(changed.net / 5 + 1));
                    // A price no greater than the step can only have been higher, as the unsigned
                    // subtraction would otherwise reach 0 or wrap. An article on request has net 0
                    // and step 1, and so gets an older price of 1 cent. oneIn stands first so that
                    // its draw is made every time; swapped, small prices would skip it and shift
                    // the list's later changes.
                    const bool wasHigher = older.changes.oneIn(2) || changed.net <= step;
                    changed.net = wasHigher ? changed.net + step : changed.net - step;
                    // Without this, an article on request would still be written with empty price
                    // fields.
                    changed.onRequest = false;
                    appendArticle(older.chunk, changed);
                } else {
                    appendArticle(older.chunk, article);
                }
            }
        }
        if (newer.size() >= ChunkSize)
            flush(newer, newerFile.get(), newerPath);
        for (Older &older : olders) {
            if (older.chunk.size() >= ChunkSize)
                flush(older.chunk, older.file.get(), older.path);
        }
    }
    flush(newer, newerFile.get(), newerPath);
    if (std::fclose(newerFile.release()) != 0)
        fail("cannot write", newerPath);
    // Each older list still holds the lines added since its last flush. If one of them fails, the
    // files not yet closed are closed by FileCloser.
    for (Older &older : olders) {
        flush(older.chunk, older.file.get(), older.path);
        if (std::fclose(older.file.release()) != 0)
            fail("cannot write", older.path);
    }
}

HistoryLists historyListPaths(const std::string &folder, int olderCount)
{
    // Index 0 gives 2014-01, index 11 gives 2014-12 and index 12 gives 2015-01, from 12 / 12 = 1
    // year and 12 % 12 + 1 = month 1. Padding with zeros makes the order by name the order by
    // date.
    const auto monthly = [&folder](int index) {
        char name[40];
        std::snprintf(name, sizeof name, "/preise-%04d-%02d.txt", 2014 + index / 12, index % 12 + 1);
        return folder + name;
    };
    HistoryLists lists;
    for (int i = 0; i < olderCount; ++i)
        lists.older.push_back(monthly(i));
    // The index after the last older list; with no older lists, the shown one is 2014-01.
    lists.shown = monthly(olderCount);
    return lists;
}

void writeHistoryPriceLists(const HistoryLists &lists, long long lines)
{
    // The folder has to exist already, since fopen creates files but no folders.
    writeOlderPriceLists(lists.shown, lists.older, lines);
}

void writeNumberedPriceList(const std::string &path, long long lines, unsigned long long firstNumber)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        fail("cannot create", path);
    const WordLists words;
    // Mixing in the first number gives lists with different ranges different articles, while the
    // same first number repeats the same list.
    SplitMix64 random(ListSeed ^ firstNumber);
    Article article;
    unsigned long long number = firstNumber;
    std::string chunk;
    constexpr std::size_t ChunkSize = 1 << 20;
    chunk.reserve(ChunkSize + 1024);
    const auto flush = [&] {
        if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size())
            fail("cannot write", path);
        chunk.clear();
    };
    if (lines > 0)
        chunk.append(CaptionLine);
    for (long long line = 1; line < lines; ++line) {
        const long long slot = line % LinesPerRun;
        if (slot == BlankLineSlot) {
            chunk.append("\r\n");
        } else if (slot == CommentLineSlot) {
            chunk.append(words.comment).append("\r\n");
        } else {
            drawArticle(article, random, words);
            char text[24];
            // The first article gets firstNumber itself and no number is skipped, so the list uses
            // firstNumber up to firstNumber + articleCount(lines) - 1. A second list starting
            // after that shares none of them.
            std::snprintf(text, sizeof text, "MV-%07llu", number++);
            article.number = text;
            appendArticle(chunk, article);
        }
        if (chunk.size() >= ChunkSize)
            flush();
    }
    flush();
    if (std::fclose(file.release()) != 0)
        fail("cannot write", path);
}

long long articleCount(long long lines)
{
    // No lines means an empty file, and one line is the caption alone.
    if (lines <= 1)
        return 0;
    const long long bodyLines = lines - 1;
    // A list of 1000 lines has 999 body lines, of which two are blank (137, 637) and two are
    // comments (389, 889), leaving 995 articles. Any change to the slots in the write loops has to
    // be matched here.
    return bodyLines - slotsUpTo(bodyLines, BlankLineSlot) - slotsUpTo(bodyLines, CommentLineSlot);
}

} // namespace pricelist::bench
