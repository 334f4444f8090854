<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ContactDialog</name>
    <message>
        <source>Dialog</source>
        <translation>联系我们</translation>
    </message>
    <message>
        <source>联系我们</source>
        <translation>联系我们</translation>
    </message>
    <message>
        <source>邮件</source>
        <translation>邮件</translation>
    </message>
    <message>
        <source>客服微信公众号</source>
        <translation>客服微信公众号</translation>
    </message>
    <message>
        <source>ORVO客户服务</source>
        <translation>ORVO客户服务</translation>
    </message>
    <message>
        <source>客服热线</source>
        <translation>客服热线</translation>
    </message>
    <message>
        <source>orvo customer service</source>
        <translation>ORVO客户服务</translation>
    </message>
    <message>
        <source>Copy the e-mail address</source>
        <translation>复制邮箱地址</translation>
    </message>
    <message>
        <source>Copy the account name</source>
        <translation>复制公众号名称</translation>
    </message>
    <message>
        <source>Copy the hotline number</source>
        <translation>复制热线号码</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>KDiagnosisTranslate</name>
    <message>
        <source>unknown diagnosis type</source>
        <translation>未知的诊断类型</translation>
    </message>
    <message>
        <source>unknown problem</source>
        <translation>未知问题</translation>
    </message>
    <message>
        <source>no problem</source>
        <translation>没有问题</translation>
    </message>
    <message>
        <source>local network is disabled</source>
        <translation>本地网络不可用</translation>
    </message>
    <message>
        <source>ORVO network unconnectable</source>
        <translation>无法连接ORVO服务</translation>
    </message>
    <message>
        <source>CDN network unconnectable</source>
        <translation>无法连接CDN网络</translation>
    </message>
    <message>
        <source>Plugin network unconnectable</source>
        <translation>无法连接插件下载服务</translation>
    </message>
    <message>
        <source>Aliyun network unconnectable</source>
        <translation>无法连接阿里云服务</translation>
    </message>
    <message>
        <source>DNS abnormal</source>
        <translation>DNS异常</translation>
    </message>
    <message>
        <source>DNS regedit abnormal</source>
        <translation>DNS注册表异常</translation>
    </message>
    <message>
        <source>proxy invalid</source>
        <translation>代理设置无效</translation>
    </message>
    <message>
        <source>ie proxy necessary</source>
        <translation>需要使用IE代理</translation>
    </message>
    <message>
        <source>auto config url</source>
        <translation>使用了自动配置脚本</translation>
    </message>
    <message>
        <source>login failed</source>
        <translation>登录失败</translation>
    </message>
    <message>
        <source>SSL error</source>
        <translation>SSL连接错误</translation>
    </message>
    <message>
        <source>cert authority invalid</source>
        <translation>证书颁发机构无效</translation>
    </message>
    <message>
        <source>cloud service is not launch</source>
        <translation>云服务未启动</translation>
    </message>
    <message>
        <source>cloud service load abnormal[3]</source>
        <translation>云服务加载异常[3]</translation>
    </message>
    <message>
        <source>cloud service load abnormal[1]</source>
        <translation>云服务加载异常[1]</translation>
    </message>
    <message>
        <source>cloud service load abnormal[2]</source>
        <translation>云服务加载异常[2]</translation>
    </message>
    <message>
        <source>cloud service load abnormal[4]</source>
        <translation>云服务加载异常[4]</translation>
    </message>
    <message>
        <source>cloud service is not running</source>
        <translation>云服务未运行</translation>
    </message>
    <message>
        <source>cloud service window abnormal</source>
        <translation>云服务窗口异常</translation>
    </message>
    <message>
        <source>cloud service terminate failed</source>
        <translation>云服务无法结束</translation>
    </message>
    <message>
        <source>security software interception</source>
        <translation>安全软件拦截</translation>
    </message>
    <message>
        <source>encryption software interception</source>
        <translation>加密软件拦截</translation>
    </message>
    <message>
        <source>system time error</source>
        <translation>系统时间错误</translation>
    </message>
    <message>
        <source>domain firewall is enbaled</source>
        <translation>域防火墙已开启</translation>
    </message>
    <message>
        <source>private firewall is enbaled</source>
        <translation>专用网络防火墙已开启</translation>
    </message>
    <message>
        <source>public firewall is enbaled</source>
        <translation>公用网络防火墙已开启</translation>
    </message>
    <message>
        <source>ORVO need updating</source>
        <translation>ORVO需要更新</translation>
    </message>
    <message>
        <source>regedit abnormal</source>
        <translation>注册表异常</translation>
    </message>
    <message>
        <source>install folder abnormal</source>
        <translation>安装目录异常</translation>
    </message>
    <message>
        <source>account file encrypted</source>
        <translation>账号文件被加密</translation>
    </message>
    <message>
        <source>account folder not rw permission</source>
        <translation>账号目录没有读写权限</translation>
    </message>
    <message>
        <source>certificate verify failed</source>
        <translation>证书校验失败</translation>
    </message>
    <message>
        <source>plugin folder abnormal[1]</source>
        <translation>插件目录异常[1]</translation>
    </message>
    <message>
        <source>plugin folder abnormal[2]</source>
        <translation>插件目录异常[2]</translation>
    </message>
    <message>
        <source>ORVO host IPv6 detected</source>
        <translation>检测到ORVO服务使用IPv6</translation>
    </message>
    <message>
        <source>no method</source>
        <translation>无修复方法</translation>
    </message>
    <message>
        <source>clear proxy setting</source>
        <translation>清除代理设置</translation>
    </message>
    <message>
        <source>set ie proxy</source>
        <translation>设置IE代理</translation>
    </message>
    <message>
        <source>restart cloud service</source>
        <translation>重启云服务</translation>
    </message>
    <message>
        <source>restart cloud service[2]</source>
        <translation>重启云服务[2]</translation>
    </message>
    <message>
        <source>adjust time</source>
        <translation>校准系统时间</translation>
    </message>
    <message>
        <source>reset dns regedit</source>
        <translation>重置DNS注册表</translation>
    </message>
    <message>
        <source>close certificate verify</source>
        <translation>关闭证书校验</translation>
    </message>
    <message>
        <source>reset plugin folder</source>
        <translation>重置插件目录</translation>
    </message>
    <message>
        <source>set ip prefix policy</source>
        <translation>设置IP前缀策略</translation>
    </message>
    <message>
        <source>please close firewall</source>
        <translation>请关闭防火墙</translation>
    </message>
    <message>
        <source>please</source>
        <translation>请</translation>
    </message>
    <message>
        <source>close firewall</source>
        <translation>关闭防火墙</translation>
    </message>
    <message>
        <source>please reset DNS</source>
        <translation>请重置DNS</translation>
    </message>
    <message>
        <source>reset DNS</source>
        <translation>重置DNS</translation>
    </message>
    <message>
        <source>please reinstall ORVO</source>
        <translation>请重新安装ORVO</translation>
    </message>
    <message>
        <source>reinstall orvo</source>
        <translation>重新安装ORVO</translation>
    </message>
    <message>
        <source>please restart computer</source>
        <translation>请重启电脑</translation>
    </message>
    <message>
        <source>please restart your computer to repair the cloud service</source>
        <translation>请重启电脑以修复云服务</translation>
    </message>
    <message>
        <source>please contact administrator</source>
        <translation>请联系管理员</translation>
    </message>
    <message>
        <source>please contact the company network administrator</source>
        <translation>请联系公司网络管理员</translation>
    </message>
    <message>
        <source>release control</source>
        <translation>解除管控</translation>
    </message>
    <message>
        <source>please close security software</source>
        <translation>请关闭安全软件</translation>
    </message>
    <message>
        <source>please check proxy setting</source>
        <translation>请检查代理设置</translation>
    </message>
    <message>
        <source>please check</source>
        <translation>请检查</translation>
    </message>
    <message>
        <source>the proxy settings</source>
        <translation>代理设置</translation>
    </message>
    <message>
        <source>please try</source>
        <translation>请尝试</translation>
    </message>
    <message>
        <source>clean up the plugin</source>
        <translation>清理插件</translation>
    </message>
    <message>
        <source>please contact customer service for further investigation</source>
        <translation>请联系客服进一步排查</translation>
    </message>
    <message>
        <source>view</source>
        <translation>查看</translation>
    </message>
    <message>
        <source>solution</source>
        <translation>解决方案</translation>
    </message>
    <message>
        <source>please check network settings</source>
        <translation>请检查网络设置</translation>
    </message>
</context>
<context>
    <name>MainWindow2</name>
    <message>
        <source>MainWindow</source>
        <translation>ORVO登录诊断工具</translation>
    </message>
    <message>
        <source>成功修复了以下问题</source>
        <translation>成功修复了以下问题</translation>
    </message>
    <message>
        <source>未发现问题</source>
        <translation>未发现问题</translation>
    </message>
    <message>
        <source>请在登录页点击“重试”，再次尝试登录。
如果仍不能正常登录，建议您将问题提交到意见反馈系统，或直接联系客服，我们会尽快为您解决。</source>
        <translation>请在登录页点击“重试”，再次尝试登录。
如果仍不能正常登录，建议您将问题提交到意见反馈系统，或直接联系客服，我们会尽快为您解决。</translation>
    </message>
    <message>
        <source>ORVO登录诊断工具</source>
        <translation>ORVO登录诊断工具</translation>
    </message>
    <message>
        <source>本地网络连接</source>
        <translation>本地网络连接</translation>
    </message>
    <message>
        <source>• 未连接到网络</source>
        <translation>• 未连接到网络</translation>
    </message>
    <message>
        <source>系统环境</source>
        <translation>系统环境</translation>
    </message>
    <message>
        <source>ORVO网络</source>
        <translation>ORVO网络</translation>
    </message>
    <message>
        <source>ORVO环境</source>
        <translation>ORVO环境</translation>
    </message>
    <message>
        <source>开始
检测</source>
        <translation>开始
检测</translation>
    </message>
    <message>
        <source>我要反馈</source>
        <translation>我要反馈</translation>
    </message>
    <message>
        <source>重新诊断</source>
        <translation>重新诊断</translation>
    </message>
    <message>
        <source>联系客服</source>
        <translation>联系客服</translation>
    </message>
    <message>
        <source>|</source>
        <translation>|</translation>
    </message>
    <message>
        <source>仍有以下问题未修复</source>
        <translation>仍有以下问题未修复</translation>
    </message>
    <message>
        <source>ORVO LoginDiagnositic</source>
        <translation>ORVO登录诊断工具</translation>
    </message>
    <message>
        <source>login exception, diagnosing repair</source>
        <translation>登录异常，正在诊断修复</translation>
    </message>
    <message>
        <source>trying to repair...</source>
        <translation>正在尝试修复...</translation>
    </message>
    <message>
        <source>diagnosis finish</source>
        <translation>诊断完成</translation>
    </message>
    <message>
        <source>repair finish</source>
        <translation>修复完成</translation>
    </message>
    <message>
        <source>successfully repaired</source>
        <translation>成功修复了</translation>
    </message>
    <message>
        <source>problem</source>
        <translation>个问题</translation>
    </message>
    <message>
        <source>there are still</source>
        <translation>仍有</translation>
    </message>
    <message>
        <source>issues that need to be fixed manually</source>
        <translation>个问题需要手动修复</translation>
    </message>
    <message>
        <source>start</source>
        <translation>开始
检测</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Start diagnosis</source>
        <translation>开始检测</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>checking</source>
        <translation>检测中</translation>
    </message>
    <message>
        <source>Diagnosis progress %1%</source>
        <translation>检测进度 %1%</translation>
    </message>
    <message>
        <source>passed</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>problems found</source>
        <translation>发现问题</translation>
    </message>
</context>
</TS>
