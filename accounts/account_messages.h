// The texts the account components show, byte for byte as operators know them (Chinese HTML
// fragments, UTF-8 here; the host encodes the response in the page's code page).
//
//   ShowError(kExpiredLockedMessage);
//   ShowError(std::string(kPriceTooLowMessage) + "50" + kPriceUnit);
#pragma once

namespace velmora {

// Booking refused: the typed note is longer than kMaxTypedNoteChars (admin_bankadd.h).
inline constexpr const char* kNoteTooLongMessage = "对不起，备注不能超过300个字！";

// Login refused: the name is already in the online registry and one session only is allowed.
inline constexpr const char* kAlreadyLoggedInMessage =
    "该用户已登陆！您暂时无法登陆，如果您是合法用户请稍后再试！<br>如果您非正常退出,请5分钟后再尝试登陆!<br>"
    "如果非正常退出超过了5分钟点击<a href=clearonline.asp>清除登陆纪录</a>";

// Sweep "close" done: every expired active member is locked.
inline constexpr const char* kExpiredLockedMessage = "已经把所有的过期用户封杀！";

// Sweeps "kill" and "killbf" done.
inline constexpr const char* kExpiredDeletedMessage =
    "已经把所有的过期用户删除！如果执行删除操作后依然存在，可能是用户目录有占用系统进程的文件存在，遇到这种情"
    "况请稍后再试！";

// Term change refused: the new date lies before the old one.
inline constexpr const char* kEarlierTermMessage =
    "对不起，期限不能设置比原来的早，如果对此有问题请向服务商反映，谢谢！";

// Term change refused: the member's balance does not cover the charge.
inline constexpr const char* kTermBalanceMessage =
    "该用户账号没有足够的余额，设置使用期限失败！<br>请和您的上级服务商联系";

// Agent price too low; followed by the lowest price and kPriceUnit.
inline constexpr const char* kPriceTooLowMessage =
    "对不起，您设置的代理价格太低<br>提示：设置的代理价格要高于￥：";

// Agent price too high; followed by the highest price and kPriceUnit.
inline constexpr const char* kPriceTooHighMessage =
    "对不起，您设置的代理价格太高<br>提示：设置的代理价格要小于￥：";

// Currency unit closing both price messages.
inline constexpr const char* kPriceUnit = "元";

// Refused: the caller may not act on the account the request names (an agent on another agent's
// member or on the administrator, a member on anyone but itself).
inline constexpr const char* kNoAccessMessage = "对不起，您无权管理该账号！";

// The administrator's own action asked for by someone else.
inline constexpr const char* kAdministratorOnlyMessage = "对不起，只有系统管理员可以进行此操作！";

// Manual booking refused: the amount is not greater than 0.
inline constexpr const char* kAmountMessage = "添加失败，发生金额必须大于0！";

// Manual booking refused: the operator's balance does not cover the amount.
inline constexpr const char* kOperatorBalanceMessage =
    "您的账号余额不足，入款失败！<br>提示：请联系您的上级负责人补足款项";

// A booking or charged term change whose commit got no answer (the connection to the database broke
// during it): whether it was done is not known. When the form carried a one-time key, the key follows
// between kOutcomeUnknownKeyBefore and kOutcomeUnknownKeyAfter.
inline constexpr const char* kOutcomeUnknownMessage =
    "结果未知：提交时与数据库的连接中断，无法确定本次操作是否已完成！<br>提示：请先查看账单核对，再决定是否重新操作";
inline constexpr const char* kOutcomeUnknownKeyBefore = "<br>凭据号：";
inline constexpr const char* kOutcomeUnknownKeyAfter = "（用同一表单重新提交不会重复记账）";

// Lines of the script alert after a manual booking; each is followed by a carriage return alone.
inline constexpr const char* kBookedScriptOpen = "<script language=javascript>";
inline constexpr const char* kBookedScriptAlert = "alert('账单添加成功！　');";
inline constexpr const char* kBookedScriptClose = "</script>";

// Administrator's reminder box; each piece is followed by CR LF, T and E are decimal counts.
inline constexpr const char* kNoticeHead = "<UL type=square> <font color=red>系统提醒：</font>";
inline constexpr const char* kNoticeTrialBefore = "<LI>最新7日试用期未封杀用户<font color=red> ";
inline constexpr const char* kNoticeTrialAfter =
    "</font>个，请<a href=Admin_User.asp?state=试用用户&type=3>查看</a>具体进行操作。</LI>";
inline constexpr const char* kNoticeItem = "<LI>";
inline constexpr const char* kNoticeExpiredBefore = " 过期未封杀用户<font color=red>";
inline constexpr const char* kNoticeExpiredAfter =
    "</font>个,查看全部<a href=Admin_user.asp?state=到期用户&type=14>过期未封杀用户</a>。  <a "
    "href=Admin_Userclose.asp?cz=close onClick=return   "
    "confirm('确认封杀全部过期用户吗');>封杀全部过期用户</a></LI> ";

// Where Admin_system1 sends the browser: the current page with the message, not URL-encoded.
inline constexpr const char* kSettingsSavedLocation = "?msg=系统配置修改成功！";

}  // namespace velmora
