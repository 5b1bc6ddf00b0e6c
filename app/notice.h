// The on-screen notice: one line of text shown over the frame for a moment, for what the program
// has to say without stopping (a file that could not be loaded again, say). TGLForm::ShowNotice
// (velkor1.h) shows it. This build keeps no notice yet: ShowNotice shows nothing, and its callers
// write their text on stderr themselves.
#pragma once
