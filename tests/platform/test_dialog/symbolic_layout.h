// Included by symbolic.h: a header may include another of its folder.
#define LIST_X 150
