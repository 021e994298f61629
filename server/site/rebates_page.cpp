// How invites, rebates and withdrawals work in this service.
#include <cmath>

#include "server/site/layout.h"
#include "server/site/site_pages.h"

namespace qx::site {

// Only the rebate share comes from facts; the rest of the rules text is fixed.
Html RebatesPage(const RebateFacts& facts) {
  // A whole percentage prints with no decimals and any other with one. For example, share 0.25
  // gives 25% and share 0.125 gives 12.5%.
  const Html percent = Fixed(facts.share * 100, std::fmod(facts.share * 100, 1.0) == 0 ? 0 : 1) + "%"_html;
  Html body =
      "<section><h2>邀请</h2><p>新会员在程序的登录窗口（注册登陆 → 会员登录）第一次登录时，可以在“邀请账号”一栏填写邀请人的账号。"
      "每个会员只能绑定一次邀请人；不能填写自己，不能填写不存在的账号，邀请关系也不能绕回自己。</p></section>"
      "<section><h2>返利</h2><p>被邀请的会员向本服务付款后，邀请人获得这笔付款的 <b>"_html +
      percent +
      "</b> 作为返利（按分向下取整），记入邀请人的可用余额。只有直接邀请人获得返利，被邀请人再邀请的会员不给原邀请人返利。"
      "返利只来自被邀请会员的付款：没有付款就没有返利。</p></section>"
      "<section><h2>提现</h2><ol>"
      "<li>在程序菜单中选择“领取现金红包 → 查看收益并提取现金”，看完两张说明图片后打开钱包；钱包每次打开都从本站读取最新数据。</li>"
      "<li>“收益明细”页列出每一笔返利（带来返利的会员和金额）以及总收益（可用余额、累计提现与申请中的金额之和）。</li>"
      "<li>在“兑换提现”页填写提现金额：整数元，至少 1 元，不超过可用余额（“全部提现”填入余额的整数部分）。</li>"
      "<li>填写支付宝账号，或储蓄卡的收款人姓名和卡号（也可两者都填），点“立即提现”，核对确认框中的收款账号后确认。</li>"
      "</ol><p>同一时间只能有一笔申请中的提现。提现由运营人员人工支付到所填账号，支付后计入“累计提现”；"
      "被拒绝的提现金额退回可用余额。金额按分记账，每一次变动都在一个数据库事务中完成。</p></section>"
      "<section><h2>请注意</h2><p>返利取决于被邀请会员是否付款、付多少，本站不保证任何收益。"
      "它不是可以依靠的收入来源，请不要为了返利购买彩票或付款。</p></section>"_html;
  // The navigation path here matches a kNav entry, so the rebate link is marked as current.
  return Layout({"邀请与返利说明", "/news/80.html", "邀请、返利与提现的规则"}, body);
}

}  // namespace qx::site
