#include "core/texts.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace lodwen {
namespace {

std::string Convert(std::string_view utf8, const char* to) {
  iconv_t cd = iconv_open(to, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in(utf8), out(in.size() * 2 + 8, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t srcLeft = in.size(), dstLeft = out.size();
  EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<std::size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

TEST(Texts, ReportHeaderIsTheExactShiftJisBytes) {
  EXPECT_EQ(Cp932Texts().reportHeader, "\x8C\x9F\x8D\xF5\x81\x46");
  EXPECT_EQ(Utf8Texts().reportHeader, "\xE6\xA4\x9C\xE7\xB4\xA2\xEF\xBC\x9A");
}

TEST(Texts, EveryTextHasTheSameWordsInBothEncodings) {
  const Texts& utf8 = Utf8Texts();
  const Texts& cp932 = Cp932Texts();
  // Every text the build generates, a new one included without a word here.
  const std::string_view Texts::*fields[] = {
#define LODWEN_TEXT(name, utf8, cp932) &Texts::name,
#include "lodwen_texts.inc"
#undef LODWEN_TEXT
  };
  for (auto field : fields) {
    EXPECT_FALSE((utf8.*field).empty());
    EXPECT_EQ(Convert(utf8.*field, "CP932"), cp932.*field) << utf8.*field;
  }
}

TEST(Texts, KeepTheirExactWording) {
  const Texts& t = Utf8Texts();
  EXPECT_EQ(t.batchDone, "結果をクリップボードに格納しました");
  EXPECT_EQ(t.settingsDone, "設定完了");
  EXPECT_EQ(t.cannotOpenFile, "ファイル %s は開けません");
  EXPECT_EQ(t.cannotWrite, "%s に書き込めません");
  EXPECT_EQ(t.cannotOpenClipboard, "クリップボードを開くことができません");
  EXPECT_EQ(t.windowCaption, "ロドウェン");
  EXPECT_EQ(t.searchLabel, "検索");
  EXPECT_EQ(t.mojiCaption, "大文字/小文字別の区別");
  EXPECT_EQ(t.lineCaption, "該当行数の件数のみ");
  EXPECT_EQ(t.cmtCaption, "コメント行は非対象");
  EXPECT_EQ(t.buttonCaption, "設  定");
  EXPECT_EQ(t.fontName, "ＭＳ Ｐゴシック");
  EXPECT_EQ(t.outOfMemory, "メモリが不足しています");
  EXPECT_EQ(t.unexpectedError, "予期しないエラーが発生しました");
  EXPECT_EQ(t.cannotStoreClipboard, "結果をクリップボードに格納できません");
  EXPECT_EQ(t.cannotConvertText, "文字コード %s の変換ができません");
}

}  // namespace
}  // namespace lodwen
