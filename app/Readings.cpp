/*
 * Turns a catalogue entry into text for a screen reader. A digit's word is found by its distance
 * from full-width zero; a kana's reading is cut out of its key, lowered and, where Hepburn
 * differs, respelled.
 */
#include "app/Readings.h"

#include <cctype>
#include <string>
#include <string_view>

namespace app {

namespace {

// The Nihon-shiki syllables of the keys that Hepburn spells otherwise.
constexpr std::pair<std::string_view, std::string_view> kHepburn[] = {
    {"si", "shi"}, {"ti", "chi"}, {"tu", "tsu"}, {"hu", "fu"}, {"zi", "ji"}, {"di", "ji"}, {"du", "zu"},
};

constexpr std::u16string_view kDigitWords[] = {u"ぜろ", u"いち", u"に",   u"さん", u"よん",
                                               u"ご",   u"ろく", u"なな", u"はち", u"きゅう"};

} // namespace

QString readingOf(const catalogue::Entry& entry) {
    if (entry.character >= u'０' && entry.character <= u'９') {
        // Full-width digits are consecutive code points, so the offset is the index: '３' gives 3,
        // "さん". The table must stay in order from zero to nine.
        const auto word = kDigitWords[entry.character - u'０'];
        return QString::fromUtf16(word.data(), qsizetype(word.size()));
    }
    // Cuts four characters off the end by length alone, without comparing them: "SIhira" would
    // become "SI", then "si", then "shi".
    std::string syllable(entry.key.substr(0, entry.key.size() - std::string_view("hira").size()));
    for (char& c : syllable)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Only a whole syllable matches; "ka", say, is not listed and keeps its key spelling.
    for (const auto& [nihon, hepburn] : kHepburn)
        if (syllable == nihon)
            return QString::fromLatin1(hepburn.data(), qsizetype(hepburn.size()));
    return QString::fromStdString(syllable);
}

QString accessibleName(const catalogue::Entry& entry) {
    return QChar(entry.character) + u"（"_qs + readingOf(entry) + u"）"_qs;
}

} // namespace app
