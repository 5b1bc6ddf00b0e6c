#include "app/notice.h"

#include "app/velkor1.h"

void TGLForm::ShowNotice(const std::string& /*Text*/) {}
