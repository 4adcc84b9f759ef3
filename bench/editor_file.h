#pragma once
// A generated diagram file the way the editors save them (OuDiaSecond, UTF-8 with a mark, CR LF,
// times without seconds, platforms, empty entries): one line, 20 stations, 5 types, one dia with
// the trains split between the two directions.
#include <string>

namespace kestrune::bench {

inline constexpr int kEditorStations = 20;

inline std::string hmm(int minutes) {
  return std::to_string((minutes / 60) % 24) + (minutes % 60 < 10 ? "0" : "") + std::to_string(minutes % 60);
}

// The file's text with `trains` trains (half of them in each direction).
inline std::string editorFile(int trains) {
  std::string t =
      "\xEF\xBB\xBF"
      "FileType=OuDiaSecond.1.07\r\nRosen.\r\nRosenmei=ベンチ線\r\nKudariDiaAlias=\r\nNoboriDiaAlias=\r\n";
  for (int s = 0; s < kEditorStations; ++s) {
    t += "Eki.\r\nEkimei=駅" + std::to_string(s) +
         "\r\nEkijikokukeisiki=Jikokukeisiki_Hatsu\r\nEkikibo=Ekikibo_Ippan\r\n";
    t += "EkiTrack2Cont.\r\nEkiTrack2.\r\nTrackName=1番線\r\nTrackRyakusyou=1\r\n.\r\nEkiTrack2.\r\nTrackName=2番線\r\n"
         "TrackRyakusyou=2\r\n.\r\n.\r\nJikokuhyouJikokuDisplayKudari=0,1\r\n.\r\n";
  }
  for (int k = 0; k < 5; ++k)
    t += "Ressyasyubetsu.\r\nSyubetsumei=種別" + std::to_string(k) +
         "\r\nJikokuhyouMojiColor=00000000\r\nDiagramSenColor=00000000\r\nDiagramSenStyle=SenStyle_Jissen\r\n.\r\n";
  t += "Dia.\r\nDiaName=平日\r\n";
  for (const char* dir : {"Kudari", "Nobori"}) {
    t += std::string(dir) + ".\r\n";
    for (int i = 0; i < trains / 2; ++i) {
      int start = 300 + (i * 7) % 1200;
      t += "Ressya.\r\nHoukou=" + std::string(dir) + "\r\nSyubetsu=" + std::to_string(i % 5) +
           "\r\nRessyabangou=" + std::to_string(1000 + i) + "\r\nEkiJikoku=";
      for (int s = 0; s < kEditorStations; ++s) {
        if (s) t += ',';
        if (i % 9 == 0 && s < 3) continue;  // an empty entry: outside the train's run
        if (s % 6 == 5)
          t += "2";
        else if (s == 0)
          t += "1;" + hmm(start) + "$0";
        else
          t += "1;" + hmm(start + 2 * s) + "/" + hmm(start + 2 * s + 1) + "$" + std::to_string(s % 2);
      }
      t += "\r\nOperation0B=5/$0\r\n.\r\n";
    }
    t += ".\r\n";
  }
  t += ".\r\nKitenJikoku=400\r\nComment====まえがき====\r\n.\r\nDispProp.\r\nJikokuhyouFont=PointTextHeight=9;Facename="
       "Meiryo UI\r\n"
       "DiaEkimeiFont=PointTextHeight=9;Facename=Meiryo UI\r\nDiaJikokuFont=PointTextHeight=9;Facename=Meiryo UI\r\n"
       "CommentFont=PointTextHeight=9;Facename=Meiryo UI\r\n.\r\nFileTypeAppComment=bench";
  return t;
}

}  // namespace kestrune::bench
