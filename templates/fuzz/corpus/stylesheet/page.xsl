<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8" indent="yes"/>
<xsl:key name="sets" match="set" use="@key"/>
<xsl:param name="title" select="concat(mtfMessage/@identifier, ' ', mtfMessage/@baseline)"/>
<xsl:template match="/">
<html><head><title><xsl:value-of select="$title"/></title></head>
<body><h1><xsl:value-of select="translate($title, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')"/></h1>
<p>parts <xsl:value-of select="count(//comp)"/>, sets <xsl:value-of select="count(key('sets', 'MSGID'))"/></p>
<table><xsl:apply-templates select="//set"><xsl:sort select="@key" order="descending"/></xsl:apply-templates></table>
</body></html>
</xsl:template>
<xsl:template match="set">
<tr><th><xsl:number/>. <xsl:value-of select="@key"/></th>
<xsl:for-each select="field"><td><xsl:choose><xsl:when test="comp"><xsl:value-of select="comp[last()]"/></xsl:when>
<xsl:otherwise><xsl:value-of select="substring(normalize-space(.), 1, 10)"/></xsl:otherwise></xsl:choose></td></xsl:for-each></tr>
</xsl:template>
</xsl:stylesheet>
