#pragma once

// Makes Qt's own texts (message box buttons, the file chooser) Hebrew and lays Qt's boxes out
// right to left, whatever the system language. Needs a QApplication.
void speak_hebrew();
