/*
 * Looks up the wizard's Japanese texts by number in a constant table sorted by id. Find searches
 * the table by halving and depends on that order, which is checked at compile time.
 * QT_TRANSLATE_NOOP leaves each literal as it is and only marks it for Qt's translation tools, so
 * Find returns the Japanese source text, with placeholders such as %d and %s not filled in.
 * Nothing here changes at run time, so no set-up has to come first.
 */
#include "res/string_table.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <utility>

namespace string_table {

namespace {

// A trailing blank or a line feed is part of its text. Each is also the
// source text of its translations, in the context "MessageText".
constexpr std::array<std::pair<int, std::string_view>, 41> kTable{{
    {200, QT_TRANSLATE_NOOP("MessageText", "コルヴェール・バックアップウィザード")},
    {201, QT_TRANSLATE_NOOP("MessageText", "コルヴェールアプリケーションがインストールされていません。")},
    {202, QT_TRANSLATE_NOOP("MessageText", "コルヴェールアプリケーションが動作中です。終了させてから実行してください。")},
    {203, QT_TRANSLATE_NOOP("MessageText", "音楽データベースのオープンに失敗しました。データベースが壊れている可能性があります。")},
    {204, QT_TRANSLATE_NOOP("MessageText", "ディレクトリの作成に失敗しました。")},
    {205, QT_TRANSLATE_NOOP("MessageText", "指定されたドライブにはバックアップデータが存在しません。")},
    {206, QT_TRANSLATE_NOOP("MessageText", "権利情報のバックアップ中にエラーが発生しました。")},
    {207, QT_TRANSLATE_NOOP("MessageText", "キャンセルするとデータのバックアップ、復元は行なわれません。よろしいですか? ")},
    {208, QT_TRANSLATE_NOOP("MessageText", "データの復元に失敗しました。バックアップウィザードを終了します。")},
    {209, QT_TRANSLATE_NOOP("MessageText", "権利情報の復元に失敗しました。バックアップウィザードを終了します。")},
    {210, QT_TRANSLATE_NOOP("MessageText", "データのバックアップに失敗しました。バックアップウィザードを終了します。")},
    {211, QT_TRANSLATE_NOOP("MessageText", "権利情報のバックアップに失敗しました。バックアップウィザードを終了します。")},
    {212, QT_TRANSLATE_NOOP("MessageText", "必要な容量を計算中です。しばらくお待ちください。")},
    {213, QT_TRANSLATE_NOOP("MessageText", "データベースの書き換えを行っています。しばらくお待ちください。")},
    {215, QT_TRANSLATE_NOOP("MessageText", "次のメディアに入れ換えてください。別のドライブの選択も可能です。")},
    {216, QT_TRANSLATE_NOOP("MessageText", "別のドライブを選択してください。")},
    {217, QT_TRANSLATE_NOOP("MessageText", "不正なバックアップデータです。")},
    {218, QT_TRANSLATE_NOOP("MessageText", "指定されたドライブの容量がいっぱいになりました。")},
    {219, QT_TRANSLATE_NOOP("MessageText", "%d 番目のデータの復元が完了しました。")},
    {220, QT_TRANSLATE_NOOP("MessageText", "%d 番目のバックアップデータが入ったメディアに入れ換えてください。")},
    {221, QT_TRANSLATE_NOOP("MessageText", "%d 番目のバックアップデータが存在するドライブを選択してください。")},
    {222, QT_TRANSLATE_NOOP("MessageText", "指定されたドライブには以前のバックアップデータが存在します。削除してよろしいですか?")},
    {223, QT_TRANSLATE_NOOP("MessageText", "バックアップデータの削除に失敗しました。")},
    {224, QT_TRANSLATE_NOOP("MessageText", "サーバーとの認証に失敗しました。インターネットへの接続を確認してください。")},
    {225, QT_TRANSLATE_NOOP("MessageText", "指定されたドライブに書き込みできません。メディアの状態を確認してください。")},
    {226, QT_TRANSLATE_NOOP("MessageText", "ファイル %s の復元に失敗しました。\nその他のファイルの復元を続けて行ないますか?")},
    {227, QT_TRANSLATE_NOOP("MessageText", "ハードディスクに十分な空き容量がありません。")},
    {228, QT_TRANSLATE_NOOP("MessageText", "バックアップ後に録音した音楽データや設定情報は全て失われます。よろしいですか?")},
    {229, QT_TRANSLATE_NOOP("MessageText", "バックアップ中のファイル ：")},
    {230, QT_TRANSLATE_NOOP("MessageText", "ベリファイ中のファイル ：")},
    {231, QT_TRANSLATE_NOOP("MessageText", "ファイルのベリファイに失敗しました。バックアップデータは壊れています。")},
    {232, QT_TRANSLATE_NOOP("MessageText", "権利情報の復元中にエラーが発生しました。")},
    {233, QT_TRANSLATE_NOOP("MessageText", "指定したドライブにメディアを挿入してください。")},
    {234, QT_TRANSLATE_NOOP("MessageText", "指定されたドライブに十分な空き容量がありません。")},
    {235, QT_TRANSLATE_NOOP("MessageText", "バックアップする権利情報がありません。")},
    {236, QT_TRANSLATE_NOOP("MessageText", "次のファイルを元の場所に戻せませんでした。\n%s\nバックアップフォルダーにある復元データはそのまま残っています。")},
    {237, QT_TRANSLATE_NOOP("MessageText", "次のファイルはバックアップできません。\n%s")},
    {238, QT_TRANSLATE_NOOP("MessageText", "コルヴェールアプリケーションが動作中かどうかを確認できません。\nフォルダー %s を確認してから実行してください。")},
    {239, QT_TRANSLATE_NOOP("MessageText", "バックアップ用のファイル %s を作成できませんでした。\nバックアップウィザードを終了します。")},
    {240, QT_TRANSLATE_NOOP("MessageText", "指定されたドライブのメディアは容量が足りないため、バックアップデータを保存できません。\n%d MB 以上の容量があるドライブを選択してください。")},
    {241, QT_TRANSLATE_NOOP("MessageText", "ドライブの設定ファイルを読み込めません。\n%s\nバックアップウィザードを終了します。")},
}};

// Stops the build when an id is out of order, since the search in Find could then miss entries
// that exist. It also catches an array size left too large: the spare elements get id 0, which
// sorts below 241. Equal ids pass, and Find then returns the first of them.
static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));

}  // namespace

// The returned view refers to a string literal, so it stays valid for the whole run and the caller
// owns nothing.
std::string_view Find(int id)
{
    const auto it = std::lower_bound(kTable.begin(), kTable.end(), id,
                                     [](const auto& entry, int key) { return entry.first < key; });
    // lower_bound gives the first id not below the one asked for, so the match has to be tested:
    // 214 lands on 215 and 100 on 200, and both give an empty view. An id above 241 lands on the
    // end, which must be ruled out before it is read.
    return it != kTable.end() && it->first == id ? it->second : std::string_view{};
}

}  // namespace string_table
