# Precompiled headers. Nearly every source includes the same Qt and standard headers, and parsing
# them was most of a fresh build's time. They are compiled once for each kind of target, by a
# small donor library, and every target of that kind reuses the donor's result: areas without
# widgets get one without widget headers, so the compiler still refuses widget classes there.
# GCC only: other compilers (the clang fuzz build) check the donor's macros more strictly.
# Off by default: GCC's precompiled headers are 140-210 MB, and where page faults are dear (the
# virtual machines this project builds on) faulting them into every source costs more system
# time than the parsing they save; a fresh `make test` took 5309 s of CPU with them, 3315 s without.
option(TOVRA_PCH "Precompile the common Qt and standard headers" OFF)
if(TOVRA_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(TOVRA_PCH_ENABLED ON)
else()
  set(TOVRA_PCH_ENABLED OFF)
endif()

set(TOVRA_PCH_CORE_HEADERS
  <algorithm> <cmath> <functional> <limits> <memory> <optional> <utility> <vector>
  <QByteArray> <QCryptographicHash> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
  <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QMap> <QObject> <QPointer>
  <QRegularExpression> <QSaveFile> <QSet> <QSettings> <QString> <QStringList> <QTimer>
  <QUrl> <QUrlQuery> <QUuid>)
set(TOVRA_PCH_WIDGET_HEADERS ${TOVRA_PCH_CORE_HEADERS}
  <QApplication> <QComboBox> <QDialog> <QFormLayout> <QFrame> <QHBoxLayout> <QHeaderView>
  <QLabel> <QLineEdit> <QPainter> <QPlainTextEdit> <QPushButton> <QStackedWidget> <QTabWidget>
  <QTableWidget> <QTreeWidget> <QVBoxLayout> <QWidget>)

# tovra_pch_donor(name headers libraries...): a library that only compiles the headers.
function(tovra_pch_donor name headers)
  if(NOT TOVRA_PCH_ENABLED)
    return()
  endif()
  set(anchor ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  tovra_write_if_changed(${anchor} "// Donor of the precompiled headers its kind of target reuses.\nnamespace {}\n")
  add_library(${name} STATIC ${anchor})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# tovra_reuse_pch(target donor): the target's sources start from the donor's precompiled headers.
function(tovra_reuse_pch target donor)
  if(TOVRA_PCH_ENABLED)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()
