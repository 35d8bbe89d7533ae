// Program-wide references to the five windows, created once in this order and destroyed in reverse.
// Each window's constructor sets its reference and its destructor clears it.
#pragma once

class TForm1;
class TSettingsF;
class TFindedStationsF;
class TCompactF;
class TInfoF;

inline TForm1* Form1 = nullptr;
inline TSettingsF* SettingsF = nullptr;
inline TFindedStationsF* FindedStationsF = nullptr;
inline TCompactF* CompactF = nullptr;
inline TInfoF* InfoF = nullptr;
