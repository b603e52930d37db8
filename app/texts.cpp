// The program driver's fixed texts, as the Shift-JIS (code page 932) bytes
// the console receives. Each literal is followed by its reading in UTF-8.
#include "app/texts.h"

// The usage screen: 22 lines of exactly 56 columns, blank-filled, CR LF.
const char* const APP_USAGE_LINES[APP_USAGE_LINE_COUNT] = {
    // *** WARBLOOM : Your mouse wants to sing ! ver.1.10 ***
    "*** WARBLOOM : Your mouse wants to sing ! ver.1.10 ***  \r\n",
    // --- Quirkade  vol.1 ---
    "               --- Quirkade  vol.1 ---                  \r\n",
    // (C)2026 by Quirkade
    "                 (C)2026 by Quirkade                    \r\n",
    // (blank)
    "                                                        \r\n",
    // あなた～の～リードで～マウス～も～歌う～。
    "\x82\xA0\x82\xC8\x82\xBD\x81`\x82\xCC\x81`\x83\x8A\x81[\x83h\x82\xC5\x81`\x83}\x83"
    "E\x83X\x81`\x82\xE0\x81`\x89\xCC\x82\xA4\x81`\x81"
    "B              \r\n",
    // 指定されたBGM/EFS/GXPファイルとマウスの移動距離に従って
    "\x8Ew\x92\xE8\x82\xB3\x82\xEA\x82\xBD"
    "BGM/EFS/GXP\x83t\x83@\x83"
    "C\x83\x8B\x82\xC6\x83}\x83"
    "E\x83X\x82\xCC\x88\xDA\x93\xAE\x8B\x97\x97\xA3\x82\xC9\x8F]\x82\xC1\x82\xC4 \r\n",
    // 音楽を演奏しようという「即興演奏プログラム」です。
    "\x89\xB9\x8Ay\x82\xF0\x89\x89\x91t\x82\xB5\x82\xE6\x82\xA4\x82\xC6\x82\xA2\x82\xA4\x81u\x91"
    "\xA6\x8B\xBB\x89\x89\x91t\x83v\x83\x8D\x83O\x83\x89\x83\x80\x81v\x82\xC5\x82\xB7\x81"
    "B      \r\n",
    // マウスの左右ボタンでテンポの変更が可能。
    "\x83}\x83"
    "E\x83X\x82\xCC\x8D\xB6\x89"
    "E\x83{\x83^\x83\x93\x82\xC5\x83"
    "e\x83\x93\x83|\x82\xCC\x95\xCF\x8DX\x82\xAA\x89\xC2\x94\\\x81"
    "B                \r\n",
    // (左:テンポアップ 右:テンポダウン キーボード:途中終了)
    "(\x8D\xB6:\x83"
    "e\x83\x93\x83|\x83"
    "A\x83"
    "b\x83v \x89"
    "E:\x83"
    "e\x83\x93\x83|\x83_\x83"
    "E\x83\x93 \x83L\x81[\x83{\x81[\x83h:\x93r\x92\x86\x8FI\x97\xB9)   \r\n",
    // (blank)
    "                                                        \r\n",
    // 起動法 A>warbloom [bgm/efs/gxp file] [0|1|3|4]
    "\x8BN\x93\xAE\x96@ A>warbloom [bgm/efs/gxp file] [0|1|3|4]          \r\n",
    // (blank)
    "                                                        \r\n",
    // 第1パラメータで、BGM/EFS/GXPファイルを指定。
    "       \x91\xE6"
    "1\x83p\x83\x89\x83\x81\x81[\x83^\x82\xC5\x81"
    "ABGM/EFS/GXP\x83t\x83@\x83"
    "C\x83\x8B\x82\xF0\x8Ew\x92\xE8\x81"
    "B     \r\n",
    // 指定しないと、warbloom.exe と同じディレクトリ
    "       \x8Ew\x92\xE8\x82\xB5\x82\xC8\x82\xA2\x82\xC6\x81"
    "Awarbloom.exe \x82\xC6\x93\xAF\x82\xB6\x83"
    "f\x83"
    "B\x83\x8C\x83N\x83g\x83\x8A    \r\n",
    // にある warbloom.bgm を使用します。
    "       \x82\xC9\x82\xA0\x82\xE9 warbloom.bgm \x82\xF0\x8Eg\x97p\x82\xB5\x82\xDC\x82\xB7\x81"
    "B               \r\n",
    // マウス移動速度を 1|3|4 を指定して変更可です。
    "       \x83}\x83"
    "E\x83X\x88\xDA\x93\xAE\x91\xAC\x93x\x82\xF0 1|3|4 "
    "\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x95\xCF\x8DX\x89\xC2\x82\xC5\x82\xB7\x81"
    "B    \r\n",
    // 既定値は、200カウントマウス用なので、
    "       \x8A\xF9\x92\xE8\x92l\x82\xCD\x81"
    "A200\x83J\x83"
    "E\x83\x93\x83g\x83}\x83"
    "E\x83X\x97p\x82\xC8\x82\xCC\x82\xC5\x81"
    "A            \r\n",
    // 400カウントマウスならば 4 を指定するってことで。
    "       400\x83J\x83"
    "E\x83\x93\x83g\x83}\x83"
    "E\x83X\x82\xC8\x82\xE7\x82\xCE 4 "
    "\x82\xF0\x8Ew\x92\xE8\x82\xB7\x82\xE9\x82\xC1\x82\xC4\x82\xB1\x82\xC6\x82\xC5\x81"
    "B \r\n",
    // ここで、0 を指定すると、自動演奏モードになり
    "       \x82\xB1\x82\xB1\x82\xC5\x81"
    "A0 \x82\xF0\x8Ew\x92\xE8\x82\xB7\x82\xE9\x82\xC6\x81"
    "A\x8E\xA9\x93\xAE\x89\x89\x91t\x83\x82\x81[\x83h\x82\xC9\x82\xC8\x82\xE8     \r\n",
    // ます。クリックでテンポを変えてみてね。
    "       \x82\xDC\x82\xB7\x81"
    "B\x83N\x83\x8A\x83"
    "b\x83N\x82\xC5\x83"
    "e\x83\x93\x83|\x82\xF0\x95\xCF\x82\xA6\x82\xC4\x82\xDD\x82\xC4\x82\xCB\x81"
    "B           \r\n",
    // ※ gxpファイルの演奏には FM音源があること、及び、
    "       \x81\xA6 gxp\x83t\x83@\x83"
    "C\x83\x8B\x82\xCC\x89\x89\x91t\x82\xC9\x82\xCD "
    "FM\x89\xB9\x8C\xB9\x82\xAA\x82\xA0\x82\xE9\x82\xB1\x82\xC6\x81"
    "A\x8By\x82\xD1\x81"
    "A\r\n",
    // gxdrv の常駐が必要です。
    "          gxdrv \x82\xCC\x8F\xED\x92\x93\x82\xAA\x95K\x97v\x82\xC5\x82\xB7\x81"
    "B                      \r\n",
};

// The faces of the face line, one per intensity band, each FACE_WIDTH bytes.
const char APP_FACES[FACE_COUNT][FACE_WIDTH + 1] = {
    "\xA5 \xA5)",     // ･ ･)
    "\xA5.\xA5)",     // ･.･)
    "^\xA1^)",        // ^｡^)
    "~\xA1~)",        // ~｡~)
    "\xDF\xA1\xDF)",  // ﾟ｡ﾟ)
    "\xA5o\xA5)",     // ･o･)
    "^o^)",           // ^o^)
    "\xDFO\xDF)",     // ﾟOﾟ)
    "~O~)",           // ~O~)
    ";O;)",           // ;O;)
};

// Messages of the failure paths.
const char APP_MSG_NO_MEMORY[] =
    "BGM\x83t\x83@\x83"
    "C\x83\x8B\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDE\x88\xD7\x82\xCC\x83\x81\x83\x82\x83\x8A\x82"
    "\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1";  // BGMファイルを読み込む為のメモリが足りません
const char APP_MSG_BGM_TOO_MANY[] =
    "bgm-file\x82\xCC\x8B\xC8\x90\x94\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\r\n";  // bgm-fileの曲数が多すぎます
const char APP_MSG_BGM_FORMAT[] =
    "bgm-file\x82\xCC"
    "FORMAT\x82\xAA\x88\xD9\x82\xC8\x82\xE8\x82\xDC\x82\xB7\r\n";  // bgm-fileのFORMATが異なります
const char APP_MSG_BGM_OVERFLOW[] =
    "\x83"
    "f\x81[\x83^\x83o\x83"
    "b\x83t\x83@\x83I\x81[\x83o\x83t\x83\x8D\x81[\r\n";  // データバッファオーバフロー
const char APP_MSG_BGM_OPEN[] =
    "bgm-file\x82\xAA\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\r\n";  // bgm-fileがオープンできません
const char APP_MSG_EFS_FORMAT[] =
    "efs-file\x82\xCC"
    "FORMAT\x82\xAA\x88\xD9\x82\xC8\x82\xE8\x82\xDC\x82\xB7\r\n";  // efs-fileのFORMATが異なります
const char APP_MSG_EFS_OPEN[] =
    "efs-file\x82\xAA\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\r\n";  // efs-fileがオープンできません
const char APP_MSG_NO_DRIVER[] =
    "gxdrv.com "
    "\x82\xF0\x8F\xED\x92\x93\x82\xB3\x82\xB9\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\r\n";  // gxdrv.com
                                                                                             // を常駐させてください
const char APP_MSG_GXP_FORMAT[] =
    "gx-file\x82\xCC"
    "FORMAT\x82\xAA\x88\xD9\x82\xC8\x82\xE8\x82\xDC\x82\xB7\r\n";  // gx-fileのFORMATが異なります
const char APP_MSG_NO_BOARD[] =
    "\x83T\x83"
    "E\x83\x93\x83h\x83{\x81[\x83h\x82\xAA\x94"
    "F\x8E\xAF\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\r\n";  // サウンドボードが認識できません
const char APP_MSG_NO_DATA[] =
    "\x83"
    "f\x81[\x83^\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\r\n";  // データがありません

// Command-line strings, file-name endings, console sequences, closing lines.
const char APP_ARG_USAGE_DASH[] = "-\?";
const char APP_ARG_USAGE_SLASH[] = "/\?";
const char APP_EXT_BGM[] = ".bgm";
const char APP_EXT_EFS[] = ".efs";
const char APP_EXT_GXP[] = ".gxp";
const char APP_EXT_EXE[] = ".exe";
const char APP_SEQ_CURSOR_HIDE[] = "\x1b[>5h";
const char APP_SEQ_CURSOR_SHOW[] = "\x1b[>5l";
const char APP_LINE_END[] = "\r\n";
const char APP_CLOSING_TITLE[] = "warbloom : Your mouse wants to sing ! ver.1.10\r\n";
const char APP_CLOSING_CREDITS[] =
    "\x1b[21m(C)2026 by Quirkade - thank you for singing along!\x1b[m\r\n";
