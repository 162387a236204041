/*
 * Judges a record against the one last passed to Accept, by path, piece number, size and outcome.
 * Check changes nothing, so the state moves on only through Accept.
 */
#include "archive/piece_order.h"

#include "archive/stored_path.h"

PieceOrder::Fit PieceOrder::Check(const FILE_RECORD& record, std::string* reason) const
{
    if (record.wPiece == 0)
        return Fit::Fits;
    if (!m_any)
        return Fit::Orphan;
    const std::string piece = "piece " + std::to_string(record.wPiece);
    if (m_path != stored_path::FieldText(record.szPath, sizeof record.szPath) || m_piece + 1 != record.wPiece) {
        *reason = piece + " does not follow piece " + std::to_string(record.wPiece - 1) + " of its file";
        return Fit::Damaged;
    }
    if (m_size != kPieceSize) {
        *reason = piece + " follows a piece shorter than 10 MiB";
        return Fit::Damaged;
    }
    // The order is right here, but a piece whose predecessor was not done is still an orphan, and
    // *reason stays untouched.
    return m_done ? Fit::Fits : Fit::Orphan;
}

void PieceOrder::Accept(const FILE_RECORD& record, bool done)
{
    m_any = true;
    m_path = stored_path::FieldText(record.szPath, sizeof record.szPath);
    m_piece = record.wPiece;
    m_size = record.dwSize;
    m_done = done;
}
