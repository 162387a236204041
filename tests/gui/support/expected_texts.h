// The messages the tests expect, written out here rather than taken from the
// program's string table, so that a changed text is caught.
#pragma once

#include <QString>

namespace guitest {

inline const QString kText201 = QStringLiteral("コルヴェールアプリケーションがインストールされていません。");
inline const QString kText202 =
    QStringLiteral("コルヴェールアプリケーションが動作中です。終了させてから実行してください。");
inline const QString kText203 =
    QStringLiteral("音楽データベースのオープンに失敗しました。データベースが壊れている可能性があります。");
inline const QString kText204 = QStringLiteral("ディレクトリの作成に失敗しました。");
inline const QString kText207 =
    QStringLiteral("キャンセルするとデータのバックアップ、復元は行なわれません。よろしいですか? ");
inline const QString kText213 = QStringLiteral("データベースの書き換えを行っています。しばらくお待ちください。");
inline const QString kText227 = QStringLiteral("ハードディスクに十分な空き容量がありません。");
inline const QString kText228 =
    QStringLiteral("バックアップ後に録音した音楽データや設定情報は全て失われます。よろしいですか?");
inline const QString kText235 = QStringLiteral("バックアップする権利情報がありません。");

// Message 236 about the file at path.
inline QString Text236(const QString& path)
{
    return QStringLiteral("ファイル ") + path +
           QStringLiteral(" を元の場所に戻せませんでした。\nバックアップフォルダーにある復元データはそのまま残っています。");
}

}  // namespace guitest
