#pragma once

// Makes Qt's own texts (message box buttons, the file chooser) Hebrew, whatever the system
// language. Needs a QApplication.
void speak_hebrew();
