// Our test host program with the built plug-in and its editor: the editor commands of a script
// open the window, idle it, send keys and save a picture of it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"
#include "support/win/ProgramRunner.h"

namespace {

std::string Bin(const std::string& name) { return qvtest::ProgramFolder() + "\\" + name; }

TEST(EditorHostProgram, ScriptOpensIdlesKeysAndPicturesTheEditor) {
  const std::string dir = qvtest::MakeTempDir("editor-host");
  const std::string picture = dir + "\\editor.bmp";
  const std::string script = dir + "\\script.txt";
  ASSERT_TRUE(qvtest::WriteFileBytes(script,
                                     "load\nrate 44100\nblock 512\nresume\neditor open\neditor idle 200\n"
                                     "editor key x 0 16\neditor key e 0 0\neditor knob-mode 2\n"
                                     "editor screenshot " + picture + "\neditor close\nclose\n"));
  const std::string output = dir + "\\out.txt";
  ASSERT_EQ(qvtest::RunProgram("\"" + Bin("vsthost.exe") + "\" \"" + Bin("Quillarvent.dll") + "\" \"" + script + "\"", output), 0)
      << qvtest::ReadFileBytes(output);
  const std::string text = qvtest::ProgramText(output);
  ASSERT_EQ(text.rfind("editor at ", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.find('\n') + 1), "key 120 not used\nkey 101 not used\n");
  // A 24-bit picture of the whole editor, its top row the window picture's own colour there.
  const std::string bmp = qvtest::ReadFileBytes(picture);
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(qvtest::LittleEndian32(bmp, 18), 760u);
  EXPECT_EQ(qvtest::LittleEndian32(bmp, 22), 584u);
  EXPECT_EQ(uint8_t(bmp[28]), 24);
  EXPECT_EQ(bmp.size(), 54u + 760u * 3u * 584u);
}

}  // namespace
