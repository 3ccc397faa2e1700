<!--#include virtual="/conn.asp"-->
