// Whether a set's pieces follow one another as the format requires: the
// pieces of a file consecutive and ascending from 0, every piece but a
// file's last exactly kPieceSize bytes.
#pragma once

#include "archive/volume_format.h"

#include <cstdint>
#include <string>

class PieceOrder {
public:
    enum class Fit {
        Fits,     // a first piece, or the next piece of a file whose piece before it was done
        Orphan,   // a continuation whose piece before it was not read, or not done, in this run
        Damaged,  // a continuation that cannot follow the piece before it
    };

    // How record fits after the pieces accepted so far; why, in *reason, when
    // it is Damaged.
    Fit Check(const FILE_RECORD& record, std::string* reason) const;
    // Makes record the piece before the next one; done says whether it was
    // restored (or verified) intact.
    void Accept(const FILE_RECORD& record, bool done);

private:
    bool m_any = false;
    std::string m_path;
    std::uint16_t m_piece = 0;
    std::uint32_t m_size = 0;
    bool m_done = false;
};
