/*
 * Gathers the pen paths and end kinds of the catalogue's characters from the built-in stroke
 * library, scaled to a box of side 1. The list is built on the first call and shared by later
 * ones.
 */
#include "support/PenPaths.h"

#include "catalogue/Catalogue.h"
#include "strokes/StrokeLibrary.h"

const std::vector<CharacterPaths>& allPenPaths() {
    // Initialised once even if threads race to the first call; callers may keep the reference.
    static const std::vector<CharacterPaths> all = [] {
        std::vector<CharacterPaths> out;
        for (const catalogue::Entry& e : catalogue::entries()) {
            CharacterPaths c{e.character, catalogue::characterUtf8(e), {}, {}};
            for (const strokes::Stroke& s : strokes::StrokeLibrary::builtIn().character(e).strokes()) {
                std::vector<QPointF> path;
                for (const QPointF& p : s.penPath())
                    path.push_back(p / strokes::kBoxSize);
                c.strokes.push_back(std::move(path));
                c.endKinds.push_back(static_cast<int>(s.endKind()));
            }
            out.push_back(std::move(c));
        }
        return out;
    }();
    return all;
}
