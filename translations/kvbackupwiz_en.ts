<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Button</name>
    <message>
        <source>&lt; 戻る(&amp;B)</source>
        <translation>&lt; &amp;Back</translation>
    </message>
    <message>
        <source>次へ(&amp;N) &gt;</source>
        <translation>&amp;Next &gt;</translation>
    </message>
    <message>
        <source>完了</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>再試行(&amp;R)</source>
        <translation>&amp;Retry</translation>
    </message>
    <message>
        <source>はい(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>いいえ(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
</context>
<context>
    <name>CBackupCompletePage</name>
    <message>
        <source>バックアップの完了</source>
        <translation>Backup Complete</translation>
    </message>
    <message>
        <source>データのバックアップが完了しました。</source>
        <translation>The data has been backed up.</translation>
    </message>
</context>
<context>
    <name>CBackupDexCompletePage</name>
    <message>
        <source>バックアップデータの選択</source>
        <translation>Choose What to Back Up</translation>
    </message>
    <message>
        <source>権利情報のバックアップファイルの作成が完了しました。


音楽データを含めずに、権利情報のみをバックアップすることも可能です。</source>
        <translation>The backup file of the rights information has been made.


You can also back up the rights information alone, without the music data.</translation>
    </message>
    <message>
        <source>権利情報と音楽データをバックアップする</source>
        <translation>Back up rights and music data</translation>
    </message>
    <message>
        <source>権利情報をバックアップする</source>
        <translation>Back up rights only</translation>
    </message>
    <message>
        <source>必要な容量 ：</source>
        <translation>Space needed:</translation>
    </message>
    <message>
        <source>続行するには [次へ] ボタンをクリックしてください。</source>
        <translation>To continue, click [Next].</translation>
    </message>
    <message>
        <source>ほか %1 個</source>
        <translation>and %1 more</translation>
    </message>
</context>
<context>
    <name>CBackupDexProgressPage</name>
    <message>
        <source>権利情報のバックアップ処理</source>
        <translation>Backing Up the Rights Information</translation>
    </message>
    <message>
        <source>権利情報のバックアップファイルを作成しています。</source>
        <translation>Making the backup file of the rights information.</translation>
    </message>
</context>
<context>
    <name>CBackupFileOpenPage</name>
    <message>
        <source>バックアップ先の指定</source>
        <translation>Backup Destination</translation>
    </message>
    <message>
        <source>バックアップデータを保存するドライブを指定してください。</source>
        <translation>Choose the drive to save the backup data on.</translation>
    </message>
    <message>
        <source>容量が足りなくなった場合には、分割して他のドライブやメディアに保存することが可能です。

[次へ] ボタンをクリックするとバックアップが開始されます。</source>
        <translation>When the drive runs out of space, the backup can go on on other drives or media.

Click [Next] to start the backup.</translation>
    </message>
</context>
<context>
    <name>CBackupProgressPage</name>
    <message>
        <source>データのバックアップ処理</source>
        <translation>Backing Up the Data</translation>
    </message>
    <message>
        <source>データのバックアップを行っています。</source>
        <translation>Backing up the data.</translation>
    </message>
</context>
<context>
    <name>CBackupStartPage</name>
    <message>
        <source>データのバックアップの開始</source>
        <translation>Back Up the Data</translation>
    </message>
    <message>
        <source>データのバックアップを行います。

コルヴェールアプリケーションで管理している音楽データやその権利情報を、ハードディスクやリムーバブルメディアに保存します。

ご注意：

バックアップしたデータを復元するためには、インターネット経由による認証が必要です。復元するときにはインターネットに接続することになります。

続行するには [次へ] ボタンをクリックしてください。</source>
        <translation>This backs up your data.

The music data that the Korvale application manages and its rights information are saved on a hard disk or on removable media.

Please note:

Restoring the backed-up data needs authentication over the Internet, so you will be connected to the Internet when you restore it.

To continue, click [Next].</translation>
    </message>
</context>
<context>
    <name>CKvBackupPage</name>
    <message>
        <source>コルヴェール・バックアップウィザードの開始</source>
        <translation>Welcome to the Korvale Backup Wizard</translation>
    </message>
    <message>
        <source>コルヴェール・バックアップウィザードは、コルヴェールアプリケーションで管理している音楽データの保存や、保存しているバックアップデータの復元を行います。

以下の２つからどちらかを選んで [次へ] ボタンをクリックしてください。</source>
        <translation>The Korvale Backup Wizard saves the music data that the Korvale application manages, and restores backup data saved before.

Choose one of the two below and click [Next].</translation>
    </message>
    <message>
        <source>データをバックアップする</source>
        <translation>Back up the data</translation>
    </message>
    <message>
        <source>バックアップしたデータを復元する</source>
        <translation>Restore backed-up data</translation>
    </message>
</context>
<context>
    <name>CRestoreCompletePage</name>
    <message>
        <source>権利情報の復元の開始</source>
        <translation>Restore the Rights Information</translation>
    </message>
    <message>
        <source>権利情報の復元を行います。

認証を行うため、インターネットに接続する必要があります。

続行するには [次へ] ボタンをクリックしてください。</source>
        <translation>This restores the rights information.

For authentication, the computer must be connected to the Internet.

To continue, click [Next].</translation>
    </message>
</context>
<context>
    <name>CRestoreDexCompletePage</name>
    <message>
        <source>復元の完了</source>
        <translation>Restore Complete</translation>
    </message>
    <message>
        <source>データの復元が完了しました。</source>
        <translation>The data has been restored.</translation>
    </message>
    <message>
        <source>復元の一部が完了しませんでした</source>
        <translation>Restore Not Fully Completed</translation>
    </message>
    <message>
        <source>データは復元されましたが、一部のファイルを元の場所に戻せませんでした。</source>
        <translation>The data has been restored, but some files could not be put back in their places.</translation>
    </message>
    <message>
        <source>%1 ： %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>CRestoreDexProgressPage</name>
    <message>
        <source>権利情報の復元処理</source>
        <translation>Restoring the Rights Information</translation>
    </message>
    <message>
        <source>権利情報を復元しています。</source>
        <translation>Restoring the rights information.</translation>
    </message>
</context>
<context>
    <name>CRestoreFileOpenPage</name>
    <message>
        <source>バックアップデータの指定</source>
        <translation>Backup Data to Restore</translation>
    </message>
    <message>
        <source>バックアップデータの存在するドライブを指定してください。</source>
        <translation>Choose the drive that holds the backup data.</translation>
    </message>
    <message>
        <source>[次へ] ボタンをクリックするとバックアップデータの復元が開始されます。</source>
        <translation>Click [Next] to start restoring the backup data.</translation>
    </message>
</context>
<context>
    <name>CRestoreProgressPage</name>
    <message>
        <source>データの復元処理</source>
        <translation>Restoring the Data</translation>
    </message>
    <message>
        <source>データの復元を行っています。</source>
        <translation>Restoring the data.</translation>
    </message>
    <message>
        <source>復元中のファイル ：</source>
        <translation>File being restored:</translation>
    </message>
</context>
<context>
    <name>CRestoreStartPage</name>
    <message>
        <source>データの復元の開始</source>
        <translation>Restore the Data</translation>
    </message>
    <message>
        <source>バックアップしたデータの復元を行います。

ご注意：

バックアップデータ作成後に録音した音楽データや設定した情報は全て失われます。

バックアップしたデータを復元するためには、認証のためにインターネットに接続する必要があります。

続行するには [次へ] ボタンをクリックしてください。</source>
        <translation>This restores backed-up data.

Please note:

All music recorded and all settings made after the backup was made will be lost.

Restoring needs a connection to the Internet, for authentication.

To continue, click [Next].</translation>
    </message>
</context>
<context>
    <name>CWaitMessageDlg</name>
    <message>
        <source>キャプションが設定されていません</source>
        <translation>No caption set</translation>
    </message>
    <message>
        <source>メッセージが設定されていません。</source>
        <translation>No message set.</translation>
    </message>
</context>
<context>
    <name>CWorkerPage</name>
    <message>
        <source>進行状況</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>キャンセルしています...</source>
        <translation>Cancelling...</translation>
    </message>
</context>
<context>
    <name>DriveGroup</name>
    <message>
        <source>バックアップデータ</source>
        <translation>Backup data</translation>
    </message>
</context>
<context>
    <name>MessageText</name>
    <message>
        <source>コルヴェール・バックアップウィザード</source>
        <translation>Korvale Backup Wizard</translation>
    </message>
    <message>
        <source>コルヴェールアプリケーションがインストールされていません。</source>
        <translation>The Korvale application is not installed.</translation>
    </message>
    <message>
        <source>コルヴェールアプリケーションが動作中です。終了させてから実行してください。</source>
        <translation>The Korvale application is running. Quit it, then start the wizard again.</translation>
    </message>
    <message>
        <source>音楽データベースのオープンに失敗しました。データベースが壊れている可能性があります。</source>
        <translation>The music database could not be opened. It may be damaged.</translation>
    </message>
    <message>
        <source>ディレクトリの作成に失敗しました。</source>
        <translation>The folder could not be created.</translation>
    </message>
    <message>
        <source>指定されたドライブにはバックアップデータが存在しません。</source>
        <translation>The selected drive holds no backup data.</translation>
    </message>
    <message>
        <source>権利情報のバックアップ中にエラーが発生しました。</source>
        <translation>An error occurred while backing up the rights information.</translation>
    </message>
    <message>
        <source>キャンセルするとデータのバックアップ、復元は行なわれません。よろしいですか? </source>
        <translation>If you cancel, nothing is backed up or restored. Cancel anyway?</translation>
    </message>
    <message>
        <source>データの復元に失敗しました。バックアップウィザードを終了します。</source>
        <translation>The data could not be restored. The Backup Wizard will close.</translation>
    </message>
    <message>
        <source>権利情報の復元に失敗しました。バックアップウィザードを終了します。</source>
        <translation>The rights information could not be restored. The Backup Wizard will close.</translation>
    </message>
    <message>
        <source>データのバックアップに失敗しました。バックアップウィザードを終了します。</source>
        <translation>The data could not be backed up. The Backup Wizard will close.</translation>
    </message>
    <message>
        <source>権利情報のバックアップに失敗しました。バックアップウィザードを終了します。</source>
        <translation>The rights information could not be backed up. The Backup Wizard will close.</translation>
    </message>
    <message>
        <source>必要な容量を計算中です。しばらくお待ちください。</source>
        <translation>Calculating the space needed. Please wait.</translation>
    </message>
    <message>
        <source>データベースの書き換えを行っています。しばらくお待ちください。</source>
        <translation>Updating the database. Please wait.</translation>
    </message>
    <message>
        <source>次のメディアに入れ換えてください。別のドライブの選択も可能です。</source>
        <translation>Insert the next medium. You can also choose another drive.</translation>
    </message>
    <message>
        <source>別のドライブを選択してください。</source>
        <translation>Choose another drive.</translation>
    </message>
    <message>
        <source>不正なバックアップデータです。</source>
        <translation>The backup data is not valid.</translation>
    </message>
    <message>
        <source>指定されたドライブの容量がいっぱいになりました。</source>
        <translation>The selected drive is full.</translation>
    </message>
    <message>
        <source>%d 番目のデータの復元が完了しました。</source>
        <translation>Part %d of the data has been restored.</translation>
    </message>
    <message>
        <source>%d 番目のバックアップデータが入ったメディアに入れ換えてください。</source>
        <translation>Insert the medium that holds part %d of the backup data.</translation>
    </message>
    <message>
        <source>%d 番目のバックアップデータが存在するドライブを選択してください。</source>
        <translation>Choose the drive that holds part %d of the backup data.</translation>
    </message>
    <message>
        <source>指定されたドライブには以前のバックアップデータが存在します。削除してよろしいですか?</source>
        <translation>The selected drive holds earlier backup data. Delete it?</translation>
    </message>
    <message>
        <source>バックアップデータの削除に失敗しました。</source>
        <translation>The backup data could not be deleted.</translation>
    </message>
    <message>
        <source>サーバーとの認証に失敗しました。インターネットへの接続を確認してください。</source>
        <translation>Authentication with the server failed. Check the connection to the Internet.</translation>
    </message>
    <message>
        <source>指定されたドライブに書き込みできません。メディアの状態を確認してください。</source>
        <translation>The selected drive cannot be written to. Check the medium.</translation>
    </message>
    <message>
        <source>ファイル %s の復元に失敗しました。
その他のファイルの復元を続けて行ないますか?</source>
        <translation>The file %s could not be restored.
Go on restoring the other files?</translation>
    </message>
    <message>
        <source>ハードディスクに十分な空き容量がありません。</source>
        <translation>There is not enough free space on the hard disk.</translation>
    </message>
    <message>
        <source>バックアップ後に録音した音楽データや設定情報は全て失われます。よろしいですか?</source>
        <translation>All music recorded and all settings made after the backup will be lost. Go on?</translation>
    </message>
    <message>
        <source>バックアップ中のファイル ：</source>
        <translation>File being backed up:</translation>
    </message>
    <message>
        <source>ベリファイ中のファイル ：</source>
        <translation>File being verified:</translation>
    </message>
    <message>
        <source>ファイルのベリファイに失敗しました。バックアップデータは壊れています。</source>
        <translation>A file failed verification. The backup data is damaged.</translation>
    </message>
    <message>
        <source>権利情報の復元中にエラーが発生しました。</source>
        <translation>An error occurred while restoring the rights information.</translation>
    </message>
    <message>
        <source>指定したドライブにメディアを挿入してください。</source>
        <translation>Insert a medium into the selected drive.</translation>
    </message>
    <message>
        <source>指定されたドライブに十分な空き容量がありません。</source>
        <translation>There is not enough free space on the selected drive.</translation>
    </message>
    <message>
        <source>バックアップする権利情報がありません。</source>
        <translation>There is no rights information to back up.</translation>
    </message>
    <message>
        <source>次のファイルはバックアップできません。
%s</source>
        <translation>These files cannot be backed up:
%s</translation>
    </message>
    <message>
        <source>コルヴェールアプリケーションが動作中かどうかを確認できません。
フォルダー %s を確認してから実行してください。</source>
        <translation>The wizard cannot tell whether the Korvale application is running.
Check the folder %s, then start the wizard again.</translation>
    </message>
    <message>
        <source>バックアップ用のファイル %s を作成できませんでした。
バックアップウィザードを終了します。</source>
        <translation>The backup file %s could not be made.
The Backup Wizard will close.</translation>
    </message>
    <message>
        <source>指定されたドライブのメディアは容量が足りないため、バックアップデータを保存できません。
%d MB 以上の容量があるドライブを選択してください。</source>
        <translation>The medium in the selected drive is too small to hold the backup data.
Choose a drive with %d MB or more.</translation>
    </message>
    <message>
        <source>ドライブの設定ファイルを読み込めません。
%s
バックアップウィザードを終了します。</source>
        <translation>The drive settings file cannot be read.
%s
The Backup Wizard will close.</translation>
    </message>
    <message>
        <source>次のファイルを元の場所に戻せませんでした。
%s
バックアップフォルダーにある復元データはそのまま残っています。</source>
        <translation>These files could not be put back in their places:
%s
The restored data stays in the Backup folder.</translation>
    </message>
</context>
<context>
    <name>RemainingTime</name>
    <message>
        <source>残り時間 ： 1 分未満</source>
        <translation>Time left: less than 1 minute</translation>
    </message>
    <message>
        <source>残り時間 ： 約 %1 分</source>
        <translation>Time left: about %1 min</translation>
    </message>
    <message>
        <source>残り時間 ： 約 %1 時間</source>
        <translation>Time left: about %1 h</translation>
    </message>
    <message>
        <source>残り時間 ： 約 %1 時間 %2 分</source>
        <translation>Time left: about %1 h %2 min</translation>
    </message>
</context>
</TS>
