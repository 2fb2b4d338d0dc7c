#!/usr/bin/env python3
"""Writes data/seed/demo.sql, the demo data VTLServer loads into a new database.

Everything comes from the tables in this file; nothing is downloaded.  The
output is deterministic (fixed random seed).  Times are written relative to
the moment the server loads the seed (datetime('now', 'localtime', ...)), so a
freshly created database always shows a living board.  Passwords are kept
only as Argon2id hashes in the server's table WL_UserSecret; the hashes below
were made once with libsodium's crypto_pwhash_str at its interactive limits
(a hash has a random salt, so making them here would change the file each
time).

Usage: scripts/gen_seed.py [output-file]
"""
import os
import random
import sys

# Province -> prefecture-level cities.  Municipalities list their districts.
PROVINCES = [
    ("北京", "东城 西城 朝阳 丰台 石景山 海淀 门头沟 房山 通州 顺义 昌平 大兴 怀柔 平谷 密云 延庆"),
    ("天津", "和平 河东 河西 南开 河北 红桥 东丽 西青 津南 北辰 武清 宝坻 滨海新区 宁河 静海 蓟州"),
    ("河北", "石家庄 唐山 秦皇岛 邯郸 邢台 保定 张家口 承德 沧州 廊坊 衡水"),
    ("山西", "太原 大同 阳泉 长治 晋城 朔州 晋中 运城 忻州 临汾 吕梁"),
    ("内蒙古", "呼和浩特 包头 乌海 赤峰 通辽 鄂尔多斯 呼伦贝尔 巴彦淖尔 乌兰察布 兴安盟 锡林郭勒盟 阿拉善盟"),
    ("辽宁", "沈阳 大连 鞍山 抚顺 本溪 丹东 锦州 营口 阜新 辽阳 盘锦 铁岭 朝阳 葫芦岛"),
    ("吉林", "长春 吉林 四平 辽源 通化 白山 松原 白城 延边"),
    ("黑龙江", "哈尔滨 齐齐哈尔 鸡西 鹤岗 双鸭山 大庆 伊春 佳木斯 七台河 牡丹江 黑河 绥化 大兴安岭"),
    ("上海", "黄浦 徐汇 长宁 静安 普陀 虹口 杨浦 闵行 宝山 嘉定 浦东新区 金山 松江 青浦 奉贤 崇明"),
    ("江苏", "南京 无锡 徐州 常州 苏州 南通 连云港 淮安 盐城 扬州 镇江 泰州 宿迁"),
    ("浙江", "杭州 宁波 温州 嘉兴 湖州 绍兴 金华 衢州 舟山 台州 丽水"),
    ("安徽", "合肥 芜湖 蚌埠 淮南 马鞍山 淮北 铜陵 安庆 黄山 滁州 阜阳 宿州 六安 亳州 池州 宣城"),
    ("福建", "福州 厦门 莆田 三明 泉州 漳州 南平 龙岩 宁德"),
    ("江西", "南昌 景德镇 萍乡 九江 新余 鹰潭 赣州 吉安 宜春 抚州 上饶"),
    ("山东", "济南 青岛 淄博 枣庄 东营 烟台 潍坊 济宁 泰安 威海 日照 临沂 德州 聊城 滨州 菏泽"),
    ("河南", "郑州 开封 洛阳 平顶山 安阳 鹤壁 新乡 焦作 濮阳 许昌 漯河 三门峡 南阳 商丘 信阳 周口 驻马店 济源"),
    ("湖北", "武汉 黄石 十堰 宜昌 襄阳 鄂州 荆门 孝感 荆州 黄冈 咸宁 随州 恩施 仙桃 潜江 天门 神农架"),
    ("湖南", "长沙 株洲 湘潭 衡阳 邵阳 岳阳 常德 张家界 益阳 郴州 永州 怀化 娄底 湘西"),
    ("广东", "广州 韶关 深圳 珠海 汕头 佛山 江门 湛江 茂名 肇庆 惠州 梅州 汕尾 河源 阳江 清远 东莞 中山 潮州 揭阳 云浮"),
    ("广西", "南宁 柳州 桂林 梧州 北海 防城港 钦州 贵港 玉林 百色 贺州 河池 来宾 崇左"),
    ("海南", "海口 三亚 三沙 儋州 五指山 琼海 文昌 万宁 东方"),
    ("重庆", "万州 涪陵 渝中 大渡口 江北 沙坪坝 九龙坡 南岸 北碚 綦江 大足 渝北 巴南 黔江 长寿 江津 合川 永川 "
             "南川 璧山 铜梁 潼南 荣昌 开州 梁平 武隆 城口 丰都 垫江 忠县 云阳 奉节 巫山 巫溪 石柱 秀山 酉阳 彭水"),
    ("四川", "成都 自贡 攀枝花 泸州 德阳 绵阳 广元 遂宁 内江 乐山 南充 眉山 宜宾 广安 达州 雅安 巴中 资阳 阿坝 甘孜 凉山"),
    ("贵州", "贵阳 六盘水 遵义 安顺 毕节 铜仁 黔西南 黔东南 黔南"),
    ("云南", "昆明 曲靖 玉溪 保山 昭通 丽江 普洱 临沧 楚雄 红河 文山 西双版纳 大理 德宏 怒江 迪庆"),
    ("西藏", "拉萨 日喀则 昌都 林芝 山南 那曲 阿里"),
    ("陕西", "西安 铜川 宝鸡 咸阳 渭南 延安 汉中 榆林 安康 商洛"),
    ("甘肃", "兰州 嘉峪关 金昌 白银 天水 武威 张掖 平凉 酒泉 庆阳 定西 陇南 临夏 甘南"),
    ("青海", "西宁 海东 海北 黄南 海南 果洛 玉树 海西"),
    ("宁夏", "银川 石嘴山 吴忠 固原 中卫"),
    ("新疆", "乌鲁木齐 克拉玛依 吐鲁番 哈密 昌吉 博尔塔拉 巴音郭楞 阿克苏 克孜勒苏 喀什 和田 伊犁 塔城 阿勒泰 石河子"),
    ("台湾", "台北 新北 桃园 台中 台南 高雄 基隆 新竹 嘉义"),
    ("香港", "香港岛 九龙 新界"),
    ("澳门", "澳门半岛 氹仔 路环"),
]

MUNICIPALITIES = {"北京", "上海", "天津", "重庆"}

# Counties and districts of the cities of a few provinces.
COUNTIES = {
    "河北": {
        "石家庄": "长安 桥西 新华 井陉矿区 裕华 藁城 鹿泉 栾城 井陉 正定 行唐 灵寿 高邑 深泽 赞皇 无极 平山 元氏 赵县 辛集 晋州 新乐",
        "唐山": "路南 路北 古冶 开平 丰南 丰润 曹妃甸 滦南 乐亭 迁西 玉田 遵化 迁安 滦州",
        "秦皇岛": "海港 山海关 北戴河 抚宁 青龙 昌黎 卢龙",
        "邯郸": "邯山 丛台 复兴 峰峰矿区 肥乡 永年 临漳 成安 大名 涉县 磁县 邱县 鸡泽 广平 馆陶 魏县 曲周 武安",
        "邢台": "襄都 信都 任泽 南和 临城 内丘 柏乡 隆尧 宁晋 巨鹿 新河 广宗 平乡 威县 清河 临西 南宫 沙河",
        "保定": "竞秀 莲池 满城 清苑 徐水 涞水 阜平 定兴 唐县 高阳 容城 涞源 望都 安新 易县 曲阳 蠡县 顺平 博野 雄县 涿州 定州 安国 高碑店",
        "张家口": "桥东 桥西 宣化 下花园 万全 崇礼 张北 康保 沽源 尚义 蔚县 阳原 怀安 怀来 涿鹿 赤城",
        "承德": "双桥 双滦 鹰手营子矿区 承德县 兴隆 滦平 隆化 丰宁 宽城 围场 平泉",
        "沧州": "新华 运河 沧县 青县 东光 海兴 盐山 肃宁 南皮 吴桥 献县 孟村 泊头 任丘 黄骅 河间",
        "廊坊": "安次 广阳 固安 永清 香河 大城 文安 大厂 霸州 三河",
        "衡水": "桃城 冀州 枣强 武邑 武强 饶阳 安平 故城 景县 阜城 深州",
    },
    "山东": {
        "济南": "历下 市中 槐荫 天桥 历城 长清 章丘 济阳 莱芜 钢城 平阴 商河",
        "青岛": "市南 市北 黄岛 崂山 李沧 城阳 即墨 胶州 平度 莱西",
        "淄博": "淄川 张店 博山 临淄 周村 桓台 高青 沂源",
        "枣庄": "市中 薛城 峄城 台儿庄 山亭 滕州",
        "东营": "东营区 河口 垦利 利津 广饶",
        "烟台": "芝罘 福山 牟平 莱山 蓬莱 龙口 莱阳 莱州 招远 栖霞 海阳",
        "潍坊": "潍城 寒亭 坊子 奎文 临朐 昌乐 青州 诸城 寿光 安丘 高密 昌邑",
        "济宁": "任城 兖州 微山 鱼台 金乡 嘉祥 汶上 泗水 梁山 曲阜 邹城",
        "泰安": "泰山 岱岳 宁阳 东平 新泰 肥城",
        "威海": "环翠 文登 荣成 乳山",
        "日照": "东港 岚山 五莲 莒县",
        "临沂": "兰山 罗庄 河东 沂南 郯城 沂水 兰陵 费县 平邑 莒南 蒙阴 临沭",
        "德州": "德城 陵城 宁津 庆云 临邑 齐河 平原 夏津 武城 乐陵 禹城",
        "聊城": "东昌府 茌平 阳谷 莘县 东阿 冠县 高唐 临清",
        "滨州": "滨城 沾化 惠民 阳信 无棣 博兴 邹平",
        "菏泽": "牡丹 定陶 曹县 单县 成武 巨野 郓城 鄄城 东明",
    },
    "江苏": {
        "南京": "玄武 秦淮 建邺 鼓楼 浦口 栖霞 雨花台 江宁 六合 溧水 高淳",
        "无锡": "锡山 惠山 滨湖 梁溪 新吴 江阴 宜兴",
        "徐州": "鼓楼 云龙 贾汪 泉山 铜山 丰县 沛县 睢宁 新沂 邳州",
        "常州": "天宁 钟楼 新北 武进 金坛 溧阳",
        "苏州": "虎丘 吴中 相城 姑苏 吴江 常熟 张家港 昆山 太仓",
        "南通": "崇川 通州 海门 如东 启东 如皋 海安",
        "连云港": "连云 海州 赣榆 东海 灌云 灌南",
        "淮安": "淮安区 淮阴 清江浦 洪泽 涟水 盱眙 金湖",
        "盐城": "亭湖 盐都 大丰 响水 滨海 阜宁 射阳 建湖 东台",
        "扬州": "广陵 邗江 江都 宝应 仪征 高邮",
        "镇江": "京口 润州 丹徒 丹阳 扬中 句容",
        "泰州": "海陵 高港 姜堰 兴化 靖江 泰兴",
        "宿迁": "宿城 宿豫 沭阳 泗阳 泗洪",
    },
    "广东": {
        "广州": "荔湾 越秀 海珠 天河 白云 黄埔 番禺 花都 南沙 从化 增城",
        "韶关": "武江 浈江 曲江 始兴 仁化 翁源 乳源 新丰 乐昌 南雄",
        "深圳": "罗湖 福田 南山 宝安 龙岗 盐田 龙华 坪山 光明",
        "珠海": "香洲 斗门 金湾",
        "汕头": "龙湖 金平 濠江 潮阳 潮南 澄海 南澳",
        "佛山": "禅城 南海 顺德 三水 高明",
        "江门": "蓬江 江海 新会 台山 开平 鹤山 恩平",
        "湛江": "赤坎 霞山 坡头 麻章 遂溪 徐闻 廉江 雷州 吴川",
        "茂名": "茂南 电白 高州 化州 信宜",
        "肇庆": "端州 鼎湖 高要 广宁 怀集 封开 德庆 四会",
        "惠州": "惠城 惠阳 博罗 惠东 龙门",
        "梅州": "梅江 梅县 大埔 丰顺 五华 平远 蕉岭 兴宁",
        "汕尾": "城区 海丰 陆河 陆丰",
        "河源": "源城 紫金 龙川 连平 和平 东源",
        "阳江": "江城 阳东 阳西 阳春",
        "清远": "清城 清新 佛冈 阳山 连山 连南 英德 连州",
        "东莞": "莞城 南城 东城 万江 虎门 长安 常平 塘厦",
        "中山": "石岐 东区 西区 南区 五桂山 小榄 古镇",
        "潮州": "湘桥 潮安 饶平",
        "揭阳": "榕城 揭东 揭西 惠来 普宁",
        "云浮": "云城 云安 新兴 郁南 罗定",
    },
    "浙江": {
        "杭州": "上城 拱墅 西湖 滨江 萧山 余杭 临平 钱塘 富阳 临安 桐庐 淳安 建德",
        "宁波": "海曙 江北 北仑 镇海 鄞州 奉化 象山 宁海 余姚 慈溪",
        "温州": "鹿城 龙湾 瓯海 洞头 永嘉 平阳 苍南 文成 泰顺 瑞安 乐清 龙港",
        "嘉兴": "南湖 秀洲 嘉善 海盐 海宁 平湖 桐乡",
        "金华": "婺城 金东 武义 浦江 磐安 兰溪 义乌 东阳 永康",
    },
}

# Foreign countries and regions of the destination tree, with a few cities.
COUNTRIES = [
    ("日本", "东京 大阪 横滨 名古屋 神户"),
    ("韩国", "首尔 釜山 仁川"),
    ("新加坡", "新加坡"),
    ("越南", "河内 胡志明市 海防"),
    ("泰国", "曼谷 林查班"),
    ("马来西亚", "吉隆坡 巴生港 槟城"),
    ("印度", "孟买 新德里 金奈"),
    ("阿联酋", "迪拜 阿布扎比"),
    ("俄罗斯", "莫斯科 圣彼得堡 符拉迪沃斯托克"),
    ("德国", "汉堡 法兰克福 慕尼黑"),
    ("荷兰", "鹿特丹 阿姆斯特丹"),
    ("英国", "伦敦 费利克斯托 曼彻斯特"),
    ("法国", "巴黎 勒阿弗尔 马赛"),
    ("美国", "洛杉矶 长滩 纽约 芝加哥 西雅图"),
    ("加拿大", "温哥华 多伦多"),
    ("巴西", "桑托斯 圣保罗"),
    ("澳大利亚", "悉尼 墨尔本 布里斯班"),
]

# Boards: (id, parent, level, name).  Level-1 ids: 海运 1, 陆运 26, 空运 51.
BOARDS = [
    (1, -1, 1, "海运"),
    (2, 1, 2, "集装箱整箱"), (3, 1, 2, "集装箱拼箱"), (4, 1, 2, "散杂货船"), (5, 1, 2, "内河航运"),
    (6, 1, 2, "滚装运输"),
    (7, 2, 3, "20尺普柜"), (8, 2, 3, "40尺普柜"), (9, 2, 3, "40尺高柜"), (10, 2, 3, "冷冻柜"),
    (26, -1, 1, "陆运"),
    (27, 26, 2, "整车"), (28, 26, 2, "零担"), (29, 26, 2, "冷链运输"), (30, 26, 2, "危险品运输"),
    (31, 26, 2, "大件运输"), (32, 26, 2, "车源"),
    (33, 27, 3, "高栏车"), (34, 27, 3, "平板车"), (35, 27, 3, "厢式车"), (36, 27, 3, "半挂车"),
    (37, 28, 3, "专线"), (38, 28, 3, "快运"),
    (51, -1, 1, "空运"),
    (52, 51, 2, "国内空运"), (53, 51, 2, "国际空运"), (54, 51, 2, "航空快递"), (55, 51, 2, "包机"),
    (56, 53, 3, "普货"), (57, 53, 3, "特种货物"),
]

VIPS = [(1, "普通", "陆运"), (2, "银牌", "海运;陆运"), (3, "金牌", "海运;陆运;空运"), (4, "试用", "陆运")]
KINDS = [(1, "货主"), (2, "物流公司"), (3, "车主车队"), (4, "货运代理"), (5, "船公司")]

# (user name, password, company, contact person, city path, vip, kind, board1, board2)
MEMBERS = [
    ("admin", "admin888", "Vantrel物流信息平台", "系统管理员", ("北京", "朝阳"), 3, 2, 26, 27),
    ("hbsd", "hbsd123", "河北顺达物流有限公司", "张建国", ("河北", "石家庄"), 3, 2, 26, 27),
    ("sdjy", "sdjy123", "山东聚源货运代理有限公司", "李明", ("山东", "济南"), 2, 4, 26, 28),
    ("gzhy", "gzhy123", "广州恒远国际货运代理有限公司", "陈志强", ("广东", "广州"), 3, 4, 1, 2),
    ("shph", "shph123", "上海浦航海运有限公司", "王海涛", ("上海", "浦东新区"), 3, 5, 1, 4),
    ("bjkg", "bjkg123", "北京空港快运有限公司", "刘洋", ("北京", "顺义"), 3, 2, 51, 52),
    ("cqlx", "cqlx123", "重庆陆翔运输有限公司", "杨帆", ("重庆", "九龙坡"), 1, 3, 26, 32),
    ("szpc", "szpc123", "深圳鹏程供应链管理有限公司", "黄伟", ("广东", "深圳"), 3, 2, 26, 28),
    ("tjgt", "tjgt123", "天津港通物流有限公司", "赵磊", ("天津", "滨海新区"), 2, 2, 1, 3),
    ("njcy", "njcy123", "南京长运物流有限公司", "周敏", ("江苏", "南京"), 1, 2, 26, 37),
    ("whzy", "whzy123", "武汉中远达物流有限公司", "吴刚", ("湖北", "武汉"), 2, 2, 26, 29),
    ("cdxb", "cdxb123", "成都西部快线物流有限公司", "郑丽", ("四川", "成都"), 1, 2, 26, 38),
    ("xmhl", "xmhl123", "厦门海联船务代理有限公司", "林晓东", ("福建", "厦门"), 2, 5, 1, 2),
]

# Argon2id hashes (crypto_pwhash_str, interactive limits) of the demo passwords.
PASSWORD_HASHES = {
    "admin888": "$argon2id$v=19$m=65536,t=2,p=1$WyVMAEodohczmuZSJ19OUg$VEUQexPOzamZfkfBwClGvPqaYXLyP2RFqOo8Y/X2hUc",
    "hbsd123": "$argon2id$v=19$m=65536,t=2,p=1$tceiC+WpQSVyGmzrEVIEcA$afcfoHGoqXR3b7iYUuWhRIGpuwAVQQ8MKCCDK4nbp/0",
    "sdjy123": "$argon2id$v=19$m=65536,t=2,p=1$sgm8r4JGqNqjcvAbOBuHYQ$s6khbyylDhfmJs62fE9W+mU81/BhX7UBqJSySiyEEoI",
    "gzhy123": "$argon2id$v=19$m=65536,t=2,p=1$f1TpSQaFtbarv34vTAJc9A$8QBvvwvvoQ3v0E5HAlM474VjzjT4LWiUP7QqllXvIaw",
    "shph123": "$argon2id$v=19$m=65536,t=2,p=1$HcsxeMHne7W9DuyA6lsLbw$ni7FXjjz8nROu+Q/kEzxg7QRUi3F3cfa689SpYLBhq0",
    "bjkg123": "$argon2id$v=19$m=65536,t=2,p=1$UfDcNIvjfWHy58+lCeAaLw$FKdeB+BibgwFjukPQh6LAqi5+hZm5B+IqvKnh1uf9Lw",
    "cqlx123": "$argon2id$v=19$m=65536,t=2,p=1$K3lQ92+kuvLTdqkdfJlKoA$MLKB84k5PBAZG00DIrJlNx6D6Okg7jjMAfdXNOQDHX8",
    "szpc123": "$argon2id$v=19$m=65536,t=2,p=1$TLUbQyRcjm90bwrzDa6TZw$m4aiA6KSnZHmKPmQ9KcsbtFaMwmjpw/NjfXiXnvdNHM",
    "tjgt123": "$argon2id$v=19$m=65536,t=2,p=1$W0VwWaGPkuoOLG6XGXXirQ$DuC9JMEKMb71i4IXeylWCTPerkS+K69PoX/iwkXIyMU",
    "njcy123": "$argon2id$v=19$m=65536,t=2,p=1$2NS6q2EqztyG44u+9hRWOg$AChrPXTU3DSUtp/KcD5V4hkXaSk9yx+e6jd6hAF0IVU",
    "whzy123": "$argon2id$v=19$m=65536,t=2,p=1$shrqMfnQ7V1QX2tQOaXb3g$LrXJWSTISSDwNPa063JtCuBkmEVXPhxHn/G3lpcmVGA",
    "cdxb123": "$argon2id$v=19$m=65536,t=2,p=1$hUXUNWHgqFV/YBuLdg5SFQ$bG7nREPzCTseStxnruXsC6xrphTThm4Rja0UKWj6W+Y",
    "xmhl123": "$argon2id$v=19$m=65536,t=2,p=1$2z+lZjY8Aw0uqIwmlrieUA$hIrE/gn8AZe8oe+vsWfjMFXUVI+0DxxRk0V5E0XaQfY",
}

GOODS = ["钢材", "建材", "化肥", "粮食", "机械设备", "日用百货", "家具", "电子产品", "纺织品", "冷冻食品",
         "水果", "蔬菜", "煤炭", "纸箱", "塑料颗粒", "汽车配件", "陶瓷", "饮料", "药品", "服装"]
TRUCKS = ["4.2米厢式货车", "6.8米厢式车", "9.6米高栏车", "13米平板车", "17.5米平板车", "冷藏车", "半挂车"]
BOXES = ["20GP", "40GP", "40HQ", "冷冻柜"]
DAYS = ["今天", "明天", "后天", "本周内"]
# Sea freight leaves from the ports.
PORTS = ["上海-浦东新区", "浙江-宁波", "山东-青岛", "天津-滨海新区", "辽宁-大连", "广东-深圳", "广东-广州",
         "福建-厦门", "江苏-连云港", "河北-唐山", "河北-秦皇岛", "广西-钦州", "山东-日照", "山东-烟台"]


class Places:
    """Builds both place trees with their ids and the names the client derives."""

    def __init__(self):
        self.rows = []          # (id, parent, level, type, name, shunxu)
        self.next = 1
        self.depart = []        # (ids at levels 2..4 padded, full name) of leaves and cities
        self.dest = []          # (destination1..4, full name)

    def new_id(self):
        while self.next == 19:  # the destination root
            self.next += 1
        nid = self.next
        self.next += 1
        return nid

    def add(self, nid, parent, level, atype, name):
        self.rows.append((nid, parent, level, atype, name, len(self.rows) + 1))
        return nid

    def build(self):
        root = self.add(self.new_id(), -1, 1, 0, "出发地")
        self.add(self.new_id(), root, 2, 0, "全部")
        for prov, cities in PROVINCES:
            pid = self.add(self.new_id(), root, 2, 0, prov)
            for city in cities.split():
                cid = self.add(self.new_id(), pid, 3, 0, city)
                self.depart.append(([pid, cid, 0], f"{prov}-{city}"))
                for county in COUNTIES.get(prov, {}).get(city, "").split():
                    xid = self.add(self.new_id(), cid, 4, 0, county)
                    self.depart.append(([pid, cid, xid], f"{prov}-{city}-{county}"))
        droot = self.add(19, -1, 1, 1, "目的地")
        self.add(self.new_id(), droot, 2, 1, "全部")
        china = self.add(self.new_id(), droot, 2, 1, "中国")
        for prov, cities in PROVINCES:
            pid = self.add(self.new_id(), china, 3, 1, prov)
            for city in cities.split():
                cid = self.add(self.new_id(), pid, 4, 1, city)
                self.dest.append(([0, pid, cid, 0], f"{prov}-{city}"))
                for county in COUNTIES.get(prov, {}).get(city, "").split():
                    xid = self.add(self.new_id(), cid, 5, 1, county)
                    self.dest.append(([0, pid, cid, xid], f"{prov}-{city}-{county}"))
        for country, cities in COUNTRIES:
            nid = self.add(self.new_id(), droot, 2, 1, country)
            for city in cities.split():
                cid = self.add(self.new_id(), nid, 3, 1, city)
                self.dest.append(([nid, cid, 0, 0], f"{country}-{city}"))


def q(text):
    return "'" + str(text).replace("'", "''") + "'"


def ago(minutes, extra=""):
    args = f"'now', 'localtime', '-{minutes} minutes'"
    if extra:
        args += f", '{extra}'"
    return f"datetime({args})"


def member_inserts(places, out):
    by_path = {name: ids for ids, name in places.depart}
    for uid, (name, pwd, corp, person, path, vip, kind, f1, f2) in enumerate(MEMBERS, start=1):
        addr = by_path["-".join(path)][1]
        phone = f"0{random.randint(10, 999)}-{random.randint(2000000, 89999999)}"
        mobile = f"13{random.randint(100000000, 999999999)}"
        out.append(
            "INSERT INTO WL_UserInfo(ID, UserId, UserName, Password, corpNote, corporatename, contactperson, "
            "contact, mobile, FAX, Email, address, business, Route1, Route2, Route3, Foruminfo1, Foruminfo2, "
            "sex, VipID, InfoNum, bargainNum, onlineTimes, IsOnline, LastLoginTime, LastLogoutTime, "
            "VIPEndTime, RegDate, LeiJiJE, Fee, LastOnlineTimes, VipType, AddrId, IsAdmin) VALUES ("
            f"{uid}, {uid}, {q(name)}, '', {q(corp + '，诚信经营，服务全国。')}, {q(corp)}, "
            f"{q(person)}, {q(phone)}, {q(mobile)}, {q(phone)}, {q(name + '@example.com')}, "
            f"{q(path[0] + path[1] + '物流园区' + str(random.randint(1, 99)) + '号')}, {q('公路运输、货运代理')}, "
            f"{q(path[0] + '-广东')}, {q(path[0] + '-上海')}, {q(path[0] + '-北京')}, {f1}, {f2}, 1, {vip}, 0, 0, "
            f"{random.randint(5, 900)}, 0, {ago(random.randint(60, 6000))}, {ago(random.randint(1, 59))}, "
            f"{ago(0, '+365 days')}, {ago(random.randint(20000, 400000))}, {random.choice([0, 600, 1200, 3600])}, "
            f"{1 if vip >= 2 else 0}, {random.randint(1, 12)}, {kind}, {addr}, {1 if name == 'admin' else 0});")
        out.append(f"INSERT INTO WL_UserSecret(UserId, Hash) VALUES ({uid}, {q(PASSWORD_HASHES[pwd])});")


def friends_inserts(out):
    groups = [b for b in BOARDS if b[2] <= 2]
    for uid in range(2, 8):
        for bid, parent, _level, name in groups:
            out.append("INSERT INTO WL_Friends(ID, FriendsID, ParentID, FriendsName, UserId) VALUES "
                       f"({bid}, {bid}, {parent}, {q(name)}, {uid});")
    pairs = [(2, 3, 27), (2, 9, 27), (2, 7, 32), (3, 2, 27), (3, 10, 28), (4, 5, 2), (4, 13, 2),
             (5, 4, 2), (5, 9, 3), (6, 8, 52), (7, 2, 32), (7, 12, 27)]
    for owner, friend, group in pairs:
        fname, _p, corp = MEMBERS[friend - 1][0], None, MEMBERS[friend - 1][2]
        out.append("INSERT INTO WL_Friends(ParentID, FriendsName, FriendsUserId, FriendsCorpName, UserId) "
                   f"VALUES ({group}, {q(fname)}, {friend}, {q(corp)}, {owner});")


def listing_text(board1, board2, dep, dst):
    d, t = dep.split("-")[-1], dst.split("-")[-1]
    if d == "浦东新区":
        d = "上海"
    elif d == "滨海新区":
        d = "天津"
    goods = random.choice(GOODS)
    if board1 == 1:
        return (f"{d}港出口至{t}，{random.randint(1, 12)}个{random.choice(BOXES)}，{goods}，"
                f"船期{random.choice(DAYS)}，寻优惠运价，欢迎来电洽谈。")
    if board1 == 51:
        return f"{d}至{t}，{goods}{random.randint(50, 3000)}公斤，{random.choice(DAYS)}起飞，求靠谱航空代理。"
    if board2 == 32:
        return f"{random.choice(TRUCKS)}一辆，现在{d}，求{t}方向回程货，价格合理，随时装车。"
    return (f"{d}→{t}，{goods}{random.randint(2, 35)}吨，求{random.choice(TRUCKS)}，"
            f"{random.choice(DAYS)}装车，运费面议。")


def pick_board():
    level1 = random.choices([1, 26, 51], weights=[25, 60, 15])[0]
    level2 = random.choice([b for b in BOARDS if b[1] == level1])
    level3s = [b for b in BOARDS if b[1] == level2[0]]
    level3 = random.choice(level3s) if level3s else None
    return level1, level2, level3


def listing_inserts(places, out, count):
    offsets = sorted((int(random.random() ** 2.2 * 14 * 24 * 60) for _ in range(count)), reverse=True)
    by_name = {name: (ids, name) for ids, name in places.depart}
    ports = {p: by_name[p] for p in PORTS}
    china_dest = [d for d in places.dest if d[0][0] == 0]
    foreign_dest = [d for d in places.dest if d[0][0] != 0]
    for minutes in offsets:
        b1, b2, b3 = pick_board()
        dep_ids, dep_name = random.choice(places.depart)
        if b1 == 1:
            dep_ids, dep_name = ports[random.choice(PORTS)]
        foreign = b1 in (1, 51) and random.random() < 0.5
        dst_ids, dst_name = random.choice(foreign_dest if foreign else china_dest)
        publisher = random.randint(2, len(MEMBERS))
        receiver, receiver_name = 0, "全部"
        if random.random() < 0.04:
            receiver = random.choice([u for u in range(2, len(MEMBERS) + 1) if u != publisher])
            receiver_name = MEMBERS[receiver - 1][0]
        name = b2[3] + (b3[3] if b3 else "")
        days = random.randint(1, 5)
        out.append(
            "INSERT INTO WL_info(ID, GoodsName, departure1, departure2, departure3, destination1, destination2, "
            "destination3, destination4, Foruminfo1, Foruminfo2, Foruminfo3, DepartureName, DestinationName, "
            "ForuminfoName, Info, publisherUserId, ReceiverUserId, ReceiverUserName, UpDataId, publishTime, "
            "invalidTime, AutoPublishNum, AutoSendTime, CreatTime, bargain) VALUES (0, '', "
            f"{dep_ids[0]}, {dep_ids[1]}, {dep_ids[2]}, {dst_ids[0]}, {dst_ids[1]}, {dst_ids[2]}, {dst_ids[3]}, "
            f"{b1}, {b2[0]}, {b3[0] if b3 else 0}, {q(dep_name)}, {q(dst_name)}, {q(name)}, "
            f"{q(listing_text(b1, b2[0], dep_name, dst_name))}, {publisher}, {receiver}, {q(receiver_name)}, '', "
            f"{ago(minutes)}, {ago(minutes, f'+{days} days')}, -1, 1, {ago(minutes)}, "
            f"{1 if random.random() < 0.08 else 0});")


def bargain_inserts(out, count, listings):
    for _ in range(40):
        info = random.randint(max(1, listings - 400), listings)
        sender = random.randint(2, len(MEMBERS))
        state = random.choice([0, 0, 1, 2])
        reply = {0: "NULL", 1: q("不同意成交"), 2: q("同意成交！")}[state]
        out.append(
            "INSERT INTO WL_bargain(InfoID, SendUserId, receiveUserId, SendNote, ReceiveNote, SendTime, state) "
            f"SELECT InfoId, {sender}, publisherUserId, "
            f"'从【' || DepartureName || '】-->【' || DestinationName || '】,' || Info || ',请求成交!', "
            f"{reply}, {ago(random.randint(1, 3000))}, {state} FROM WL_info "
            f"WHERE InfoId = {info} AND publisherUserId <> {sender};")


def main():
    random.seed(20261215)
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "seed", "demo.sql")
    places = Places()
    places.build()
    out = ["-- Demo data for VTLServer, written by scripts/gen_seed.py; do not edit by hand."]
    for row in places.rows:
        out.append("INSERT INTO WL_Addr(AddrID, ParentID, AddrLevel, AddrType, AddrName, shunxu) VALUES "
                   f"({row[0]}, {row[1]}, {row[2]}, {row[3]}, {q(row[4])}, {row[5]});")
    for bid, parent, level, name in BOARDS:
        out.append("INSERT INTO WL_Foruminfo(ForuminfoID, ParentID, ForuminfoLevel, Foruminfo, shunxu) VALUES "
                   f"({bid}, {parent}, {level}, {q(name)}, {bid});")
    for vid, vip, priv in VIPS:
        out.append(f"INSERT INTO WL_VIP(VIPID, VIP, privilege) VALUES ({vid}, {q(vip)}, {q(priv)});")
    for kid, kind in KINDS:
        out.append(f"INSERT INTO WL_VIPLeiXing(ID, VIPLeiXing) VALUES ({kid}, {q(kind)});")
    member_inserts(places, out)
    friends_inserts(out)
    listings = 3000
    listing_inserts(places, out, listings)
    bargain_inserts(out, 40, listings)
    out.append("UPDATE WL_UserInfo SET InfoNum = (SELECT count(*) FROM WL_info "
               "WHERE publisherUserId = WL_UserInfo.UserId);")
    for adid, (url, note, f1, f2) in enumerate([
            ("http://www.example.com/vantrel/ad1", "全国整车专线招商", 26, 0),
            ("http://www.example.com/vantrel/ad2", "海运订舱优惠季", 1, 0),
            ("http://www.example.com/vantrel/ad3", "Vantrel物流信息平台", 0, 0)], start=1):
        out.append("INSERT INTO WL_AD(AdId, AdURL, AdNote, Foruminfo1, Foruminfo2, BeginTime, EndTime) VALUES "
                   f"({adid}, {q(url)}, {q(note)}, {f1}, {f2}, {ago(1440)}, {ago(0, '+365 days')});")
    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    print(f"{target}: {len(places.rows)} places, {len(MEMBERS)} members, {listings} listings")


if __name__ == "__main__":
    main()
