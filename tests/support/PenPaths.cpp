#include "support/PenPaths.h"

#include "catalogue/Catalogue.h"
#include "tools/clipgen/StrokeData.h"

const std::vector<CharacterPaths>& allPenPaths() {
    static const std::vector<CharacterPaths> all = [] {
        constexpr double kUnitsPerBox = 109; // KanjiVG's box is the writing box
        std::vector<CharacterPaths> out;
        for (const catalogue::Entry& e : catalogue::entries()) {
            CharacterPaths c{e.character, catalogue::characterUtf8(e), {}};
            for (const clipgen::Stroke& s : clipgen::loadStrokes(KT_KANJIVG_DIR, e.character)) {
                std::vector<QPointF> path;
                for (const QPointF& p : s.centreLine.points())
                    path.push_back(p / kUnitsPerBox);
                c.strokes.push_back(std::move(path));
            }
            out.push_back(std::move(c));
        }
        return out;
    }();
    return all;
}
