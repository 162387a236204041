// The messages the tests expect, written out here rather than taken from the
// program's string table, so that a changed text is caught.
#pragma once

#include <QString>
#include <QStringList>

namespace guitest {

// The buttons of message boxes, as the tests answer them.
inline const QString kYes = QStringLiteral("はい(Y)");
inline const QString kNo = QStringLiteral("いいえ(N)");
inline const QString kRetry = QStringLiteral("再試行(R)");
inline const QString kCancel = QStringLiteral("キャンセル");
inline const QString kOk = QStringLiteral("OK");

inline const QString kText201 = QStringLiteral("コルヴェールアプリケーションがインストールされていません。");
inline const QString kText202 =
    QStringLiteral("コルヴェールアプリケーションが動作中です。終了させてから実行してください。");
inline const QString kText203 =
    QStringLiteral("音楽データベースのオープンに失敗しました。データベースが壊れている可能性があります。");
inline const QString kText204 = QStringLiteral("ディレクトリの作成に失敗しました。");
inline const QString kText205 = QStringLiteral("指定されたドライブにはバックアップデータが存在しません。");
inline const QString kText208 = QStringLiteral("データの復元に失敗しました。バックアップウィザードを終了します。");
inline const QString kText209 = QStringLiteral("権利情報の復元に失敗しました。バックアップウィザードを終了します。");
inline const QString kText210 =
    QStringLiteral("データのバックアップに失敗しました。バックアップウィザードを終了します。");
inline const QString kText211 =
    QStringLiteral("権利情報のバックアップに失敗しました。バックアップウィザードを終了します。");
inline const QString kText207 =
    QStringLiteral("キャンセルするとデータのバックアップ、復元は行なわれません。よろしいですか? ");
inline const QString kText212 = QStringLiteral("必要な容量を計算中です。しばらくお待ちください。");
inline const QString kText213 = QStringLiteral("データベースの書き換えを行っています。しばらくお待ちください。");
inline const QString kText215 = QStringLiteral("次のメディアに入れ換えてください。別のドライブの選択も可能です。");
inline const QString kText216 = QStringLiteral("別のドライブを選択してください。");
inline const QString kText217 = QStringLiteral("不正なバックアップデータです。");
inline const QString kText218 = QStringLiteral("指定されたドライブの容量がいっぱいになりました。");
inline const QString kText222 =
    QStringLiteral("指定されたドライブには以前のバックアップデータが存在します。削除してよろしいですか?");
inline const QString kText224 =
    QStringLiteral("サーバーとの認証に失敗しました。インターネットへの接続を確認してください。");
inline const QString kText225 =
    QStringLiteral("指定されたドライブに書き込みできません。メディアの状態を確認してください。");
inline const QString kText227 = QStringLiteral("ハードディスクに十分な空き容量がありません。");
inline const QString kText228 =
    QStringLiteral("バックアップ後に録音した音楽データや設定情報は全て失われます。よろしいですか?");
inline const QString kText229 = QStringLiteral("バックアップ中のファイル ：");
inline const QString kText230 = QStringLiteral("ベリファイ中のファイル ：");
inline const QString kText231 = QStringLiteral("ファイルのベリファイに失敗しました。バックアップデータは壊れています。");
inline const QString kText233 = QStringLiteral("指定したドライブにメディアを挿入してください。");
inline const QString kText234 = QStringLiteral("指定されたドライブに十分な空き容量がありません。");
inline const QString kText235 = QStringLiteral("バックアップする権利情報がありません。");

// Message 226 about the file at path.
inline QString Text226(const QString& path)
{
    return QStringLiteral("ファイル ") + path +
           QStringLiteral(" の復元に失敗しました。\nその他のファイルの復元を続けて行ないますか?");
}

// Message 236 about the files at paths, each with the system's error.
inline QString Text236(const QStringList& pathsAndErrors)
{
    QStringList lines;
    for (qsizetype i = 0; i + 1 < pathsAndErrors.size(); i += 2)
        lines << pathsAndErrors[i] + QStringLiteral(" ： ") + pathsAndErrors[i + 1];
    return QStringLiteral("次のファイルを元の場所に戻せませんでした。\n") + lines.join(QLatin1Char('\n')) +
           QStringLiteral("\nバックアップフォルダーにある復元データはそのまま残っています。");
}

// Messages 219, 220 and 221 with their number.
inline QString Text219(int volume)
{
    return QStringLiteral("%1 番目のデータの復元が完了しました。").arg(volume);
}

inline QString Text220(int volume)
{
    return QStringLiteral("%1 番目のバックアップデータが入ったメディアに入れ換えてください。").arg(volume);
}

inline QString Text221(int volume)
{
    return QStringLiteral("%1 番目のバックアップデータが存在するドライブを選択してください。").arg(volume);
}

// Message 237 naming the files a backup leaves out, one line each.
inline QString Text237(const QString& lines)
{
    return QStringLiteral("次のファイルはバックアップできません。\n") + lines;
}

// Message 238 about the runtime folder at path.
inline QString Text238(const QString& path)
{
    return QStringLiteral("コルヴェールアプリケーションが動作中かどうかを確認できません。\nフォルダー ") + path +
           QStringLiteral(" を確認してから実行してください。");
}

// Message 239 about the backup copy at path.
inline QString Text239(const QString& path)
{
    return QStringLiteral("バックアップ用のファイル ") + path +
           QStringLiteral(" を作成できませんでした。\nバックアップウィザードを終了します。");
}

// Message 240: no medium of the drive can take the next piece; a medium of
// megabytes MB could.
inline QString Text240(int megabytes)
{
    return QStringLiteral("指定されたドライブのメディアは容量が足りないため、バックアップデータを保存できません。\n") +
           QString::number(megabytes) + QStringLiteral(" MB 以上の容量があるドライブを選択してください。");
}

}  // namespace guitest
