#pragma once
// The shared study state lives with the main window's state library; this name
// still reaches it.
#include "mainwindow/StudyState.h"
